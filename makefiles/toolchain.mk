# The cross toolchain and the flags every firmware object is built with:
# Cortex-M4, software floating point unless FPU=hard, size-optimised,
# warnings as errors, freestanding C++ (no exceptions, RTTI, guarded statics
# or atexit).

PREFIX  ?= arm-none-eabi-
CC      := $(PREFIX)gcc
CXX     := $(PREFIX)g++
OBJCOPY := $(PREFIX)objcopy
OBJDUMP := $(PREFIX)objdump
SIZE    := $(PREFIX)size
NM      := $(PREFIX)nm

# FPU=hard (in an application's Makefile or on the command line) passes
# floats in FP registers and links the C library's hard-float build; the
# context switch then keeps each thread's FP state (cortexm_common).
FPU ?= soft
ifeq ($(FPU),soft)
  FLOAT_FLAGS := -mfloat-abi=soft
else ifeq ($(FPU),hard)
  FLOAT_FLAGS := -mfloat-abi=hard -mfpu=fpv4-sp-d16
else
  $(error FPU must be soft or hard, not '$(FPU)')
endif
MAKEFILES_DIR := $(dir $(lastword $(MAKEFILE_LIST)))
include $(MAKEFILES_DIR)flags.mk
ARCH_FLAGS := $(call read_flags,$(MAKEFILES_DIR)cortex-m4.flags) $(FLOAT_FLAGS)
# A frame whose size is known only at run time (a variable-length array,
# alloca) could step over a thread's stack guard in one move: refused
# everywhere, applications included.
WARN_FLAGS := -Wall -Wextra -Werror=vla -Werror=alloca
# Warnings are errors in the tree's modules; in an application's own code
# only with WERROR=1 (app.mk), which make test and CI set.
ERROR_FLAGS := -Werror
# Compiled against the headers of the C library that is linked (the nano
# configuration), whose FILE and struct _reent differ from the full one's.
LIBC_SPECS := --specs=nano.specs
COMMON_FLAGS := $(ARCH_FLAGS) $(LIBC_SPECS) -Os -g -ffunction-sections -fdata-sections \
                -fno-unwind-tables -fno-asynchronous-unwind-tables $(WARN_FLAGS)
override CFLAGS   += $(COMMON_FLAGS) -std=c11
override CXXFLAGS += $(COMMON_FLAGS) -std=c++20 -fno-exceptions -fno-rtti \
            -fno-threadsafe-statics -fno-use-cxa-atexit
override ASFLAGS  += $(ARCH_FLAGS) -g $(WARN_FLAGS)
override LDFLAGS  += $(ARCH_FLAGS) $(LIBC_SPECS) -nostartfiles -Wl,--gc-sections \
            -Wl,--fatal-warnings -Wl,--no-warn-rwx-segments

# Build chatter goes to standard error; V=1 shows the full commands.
ifeq ($(V),1)
  Q :=
  announce :=
else
  Q := @
  announce = @printf '  %-7s %s\n' $(1) $(2) >&2
endif
