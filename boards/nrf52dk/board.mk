# The nRF52 DK: an nRF52832 (QFAA variant) with four LEDs, four buttons and
# the console on UART0 through the on-board probe.
CPU := nrf52
CPU_MODEL := nrf52xxaa
MODULE_DIRS += $(TARNBASE)/boards/common/dk
INCLUDES += $(TARNBASE)/boards/nrf52dk/include $(TARNBASE)/boards/common/dk/include
