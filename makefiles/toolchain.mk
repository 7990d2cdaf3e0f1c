# The cross toolchain and the flags every firmware object is built with:
# Cortex-M4, software floating point, size-optimised, warnings as errors,
# freestanding C++ (no exceptions, RTTI, guarded statics or atexit).

PREFIX  ?= arm-none-eabi-
CC      := $(PREFIX)gcc
CXX     := $(PREFIX)g++
OBJCOPY := $(PREFIX)objcopy
SIZE    := $(PREFIX)size

ARCH_FLAGS := -mcpu=cortex-m4 -mthumb -mfloat-abi=soft
WARN_FLAGS := -Wall -Wextra -Werror
COMMON_FLAGS := $(ARCH_FLAGS) -Os -g -ffunction-sections -fdata-sections \
                -fno-unwind-tables -fno-asynchronous-unwind-tables $(WARN_FLAGS)
override CFLAGS   += $(COMMON_FLAGS) -std=c11
override CXXFLAGS += $(COMMON_FLAGS) -std=c++20 -fno-exceptions -fno-rtti \
            -fno-threadsafe-statics -fno-use-cxa-atexit
override ASFLAGS  += $(ARCH_FLAGS) -g $(WARN_FLAGS)
override LDFLAGS  += $(ARCH_FLAGS) --specs=nano.specs -nostartfiles -Wl,--gc-sections \
            -Wl,--fatal-warnings -Wl,--no-warn-rwx-segments

# Build chatter goes to standard error; V=1 shows the full commands.
ifeq ($(V),1)
  Q :=
  announce :=
else
  Q := @
  announce = @printf '  %-7s %s\n' $(1) $(2) >&2
endif
