# The stack guard's size, and the frame-size check that makes it sound.
# Included by the Cortex-M port, which puts the guard below every thread's
# stack unless DISABLE_MODULE names stack_guard.
#
# Between a frame reserved with `sub sp` and the first write into it, the
# next write can land the frame's size plus one more step below the last
# byte written: a callee's push (up to 40 bytes) or an exception frame (32
# bytes and 4 of alignment; in the hard-float build 104 and 4, and the
# switch's 64 bytes of S16-S31 go above a written frame). The processor's
# stacking and STM write their lowest word first, so the guard catches the
# overflow only if it is at least the frame plus that step: frames are
# refused above STACK_GUARD_SIZE less the step (152 bytes by default, 148
# with FPU=hard). The compiler checks the tree's and the application's
# functions (-Werror=stack-usage counts a function's pushes too, which is
# stricter than needed); tools/check_frames.py checks what the image links
# from archives (the C library, libgcc) by their `sub sp`, and that the
# largest frame and the largest one a leaf reserves before it writes fit
# the guard together. Exception handlers run on the main stack, which has
# no guard, but the compiler checks them the same way: it knows no
# function's stack. STACK_FRAME_EXEMPT names functions, besides the
# handlers (isr_*), that the link's check of pairs leaves out.
STACK_GUARD_WRITE_STEP := $(if $(filter hard,$(FPU)),108,40)
# 192 covers the C library's largest frame an image of the tree links, the
# 132 bytes of _vfiprintf_r (fprintf), and a push; 256 covers its hard-float
# build's with an FP exception frame.
STACK_GUARD_SIZE ?= $(if $(filter hard,$(FPU)),256,192)

# A multiple of 32 up to 256 (two MPU regions of 32-byte subregions), above
# the step.
STACK_GUARD_SIZES := $(if $(filter hard,$(FPU)),,64 96 )128 160 192 224 256

ifeq ($(filter stack_guard,$(DISABLE_MODULE)),)
  ifeq ($(filter $(STACK_GUARD_SIZES),$(STACK_GUARD_SIZE)),)
    $(error STACK_GUARD_SIZE must be one of $(STACK_GUARD_SIZES) (FPU=$(FPU)), not '$(STACK_GUARD_SIZE)')
  endif
  STACK_FRAME_LIMIT := $(shell echo $$(($(STACK_GUARD_SIZE) - $(STACK_GUARD_WRITE_STEP))))
  override CPPFLAGS += -DSTACK_GUARD_SIZE=$(STACK_GUARD_SIZE) -DSTACK_GUARD_FRAME_LIMIT=$(STACK_FRAME_LIMIT)
  override CFLAGS += -Werror=stack-usage=$(STACK_FRAME_LIMIT)
  override CXXFLAGS += -Werror=stack-usage=$(STACK_FRAME_LIMIT)
endif
