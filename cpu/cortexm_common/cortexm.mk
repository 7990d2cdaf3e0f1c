# The Cortex-M port shared by every Cortex-M CPU: its module, headers and
# the section layout that the CPU's memory description includes.
CPU_FEATURES += COREIF_NG
MODULE_DIRS += $(TARNBASE)/cpu/cortexm_common
INCLUDES += $(TARNBASE)/cpu/cortexm_common/include
LINKER_DIRS += $(TARNBASE)/cpu/cortexm_common/ldscripts
LINKER_SCRIPTS = $(foreach d,$(LINKER_DIRS),$(wildcard $(d)/*.ld))
