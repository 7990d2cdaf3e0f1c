# The nRF52840 DK: an nRF52840 (QIAA variant: 1 MiB flash, 256 KiB RAM, ports
# P0 and P1) with four LEDs, four buttons and the console on UART0 through
# the on-board probe.
CPU := nrf52
CPU_MODEL := nrf52840xxaa
MODULE_DIRS += $(TARNBASE)/boards/common/dk
INCLUDES += $(TARNBASE)/boards/nrf52840dk/include $(TARNBASE)/boards/common/dk/include
