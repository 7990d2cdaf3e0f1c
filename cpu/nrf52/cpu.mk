# The nRF52 family: Cortex-M4 core, UART driver shared with the nRF51, and
# the flash and RAM the image may use on the chosen model.
CPU_FAM := nrf52
CPU_ARCH := cortex-m4f
MCU := $(CPU)
# The console UART's driver: the legacy UART, unless the module
# periph_uarte puts the EasyDMA UARTE of the same instance in its place.
MODULE_DIRS += $(TARNBASE)/cpu/nrf52 $(if $(filter periph_uarte,$(USEMODULE)),,$(TARNBASE)/cpu/nrf5x_common/periph)
# Optional modules of this CPU (USEMODULE), such as the timer service's clock.
MODULE_SEARCH += $(TARNBASE)/cpu/nrf52
INCLUDES += $(TARNBASE)/cpu/nrf52/include $(TARNBASE)/cpu/nrf5x_common/include
# Optional drivers of the family (USEMODULE += periph_gpio).
MODULE_SEARCH += $(TARNBASE)/cpu/nrf5x_common
LINKER_SCRIPT := $(CPU_MODEL).ld
LINKER_DIRS += $(TARNBASE)/cpu/nrf52/ldscripts
include $(TARNBASE)/cpu/cortexm_common/cortexm.mk
