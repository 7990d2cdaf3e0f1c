# The Cortex-M port shared by every Cortex-M CPU: its module, headers and
# the section layout that the CPU's memory description includes.
CPU_FEATURES += COREIF_NG
ifeq ($(FPU),hard)
  $(if $(filter cortex-m4f,$(CPU_ARCH)),,$(error FPU=hard needs a core with the FPv4-SP unit; $(CPU) is $(CPU_ARCH)))
endif
MODULE_DIRS += $(TARNBASE)/cpu/cortexm_common
# The MPU guard below each thread's stack, on unless DISABLE_MODULE names it.
MODULE_SEARCH += $(TARNBASE)/cpu/cortexm_common
USEMODULE += stack_guard
include $(TARNBASE)/makefiles/stack_guard.mk
INCLUDES += $(TARNBASE)/cpu/cortexm_common/include
LINKER_DIRS += $(TARNBASE)/cpu/cortexm_common/ldscripts
LINKER_SCRIPTS = $(foreach d,$(LINKER_DIRS),$(wildcard $(d)/*.ld))
