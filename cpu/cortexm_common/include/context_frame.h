/*
 * What context_switch.S leaves on a switched-out thread's stack, as byte
 * offsets from the sp it stores in the thread's record: EXC_RETURN, then
 * r4-r11 (r4 lowest), then, for a thread with FP state (EXC_RETURN bit 4
 * clear), S16-S31, and above them the frame the processor stacked.
 * Debuggers learn these through the kernel's debug record.
 */
#ifndef CONTEXT_FRAME_H
#define CONTEXT_FRAME_H

#define CONTEXT_FRAME_EXC_RETURN (0)
#define CONTEXT_FRAME_R4         (4)
#define CONTEXT_FRAME_SAVED_SIZE (36) /* EXC_RETURN and r4-r11 */
#define CONTEXT_FRAME_FP_SIZE    (64) /* S16-S31 */

#endif /* CONTEXT_FRAME_H */
