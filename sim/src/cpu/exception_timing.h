// Cycle costs of the exception model at zero wait states, after the
// Cortex-M4 Technical Reference Manual, in the style of isa/timing.h.
#pragma once

#include <cstdint>

namespace sim::timing {

constexpr uint32_t kExceptionEntry = 12;  // stacking and vector fetch, to the handler's first instruction
constexpr uint32_t kTailChain = 6;        // return straight into the next pending handler, no unstacking
// Unstacking back to the interrupted code. Sources give 10 or 12; the TRM's
// figure for the basic frame with no FP context is 10.
constexpr uint32_t kExceptionReturn = 10;
// A store's bus error reaches the core once the write buffer has drained:
// the imprecise BusFault pends this many cycles after the store completed,
// so the instruction after it has usually run (its stacked PC is past it).
constexpr uint32_t kWriteBufferDrain = 2;
// S0-S15 and FPSCR moved with an extended frame, one cycle per word: on
// entry without lazy stacking, on a return that unstacks them, and for the
// deferred save when a handler first uses the FPU. Lazy stacking itself
// (reserving the room) adds nothing to the entry.
constexpr uint32_t kFpContextStacking = 17;
constexpr uint32_t kLazyFpSave = kFpContextStacking;
// A more urgent exception arriving during stacking (late arrival) adds
// nothing: the stacking is reused and only the vector fetch changes.

}  // namespace sim::timing
