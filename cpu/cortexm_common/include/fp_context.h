/*
 * Floating-point state in the hard-float build (FPU=hard), as the context
 * switch, the HardFault trampoline and the fault report see it; readable by
 * the assembler. The default build executes no FP instruction: the
 * processor then never stacks an extended frame and none of this applies.
 */
#ifndef FP_CONTEXT_H
#define FP_CONTEXT_H

/* Compiled for the FPU: any thread or handler may hold FP state. */
#ifdef __ARM_FP
#define FP_CONTEXT_ENABLED 1
#endif

/* EXC_RETURN bit 4 (FType): set for the basic frame, clear for the
 * extended one, whose thread has FP state. */
#define EXC_RETURN_BASIC_FRAME (0x10)

/* Exception frames in words: r0-r3, r12, lr, pc and xPSR; the extended
 * frame adds S0-S15, FPSCR and a reserved word above them. */
#define FRAME_WORDS_BASIC    (8)
#define FRAME_WORDS_EXTENDED (26)

/* FPCCR (checked against FPU_Type in cortexm_init.cpp) and its LSPACT bit:
 * set while the saving of S0-S15 into a frame at FPCAR is deferred. */
#define FP_FPCCR_ADDRESS (0xE000EF34)
#define FP_FPCCR_LSPACT  (1)

#endif /* FP_CONTEXT_H */
