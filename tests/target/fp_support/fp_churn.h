/*
 * A float loop that keeps all of S0-S31 and FPSCR live, for proving that
 * nothing that preempts it (threads, handlers) disturbs its FP state. Each
 * caller gives its own starting values: a thread or handler that leaked its
 * registers into another's would leave the other's results wrong.
 */
#ifndef FP_CHURN_H
#define FP_CHURN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* S0-S31, then FPSCR. */
#define FP_STATE_WORDS 33

typedef struct {
    uint32_t word[FP_STATE_WORDS];
} fp_state_t;

/*
 * Loads S0-S31 and FPSCR from `start`, adds S31 to each of S0-S30 `rounds`
 * (at least 1) times, and stores S0-S31 and FPSCR into `end`. Keeps S16-S31
 * for its caller, as the procedure call standard asks, but leaves FPSCR as
 * `start` has it; callable from threads and handlers.
 */
void fp_churn(const fp_state_t *start, fp_state_t *end, uint32_t rounds);

/*
 * The same with S16-S31 and FPSCR alone, and a thread_yield() after every
 * round: what a thread keeps in them must survive its being switched out.
 * S0-S15 of `end` are left as they are. Threads only.
 */
void fp_churn_yielding(const fp_state_t *start, fp_state_t *end, uint32_t rounds);

/*
 * The start of one caller's loop: S_k = base + k for k < 31, S31 = step (the
 * increment) and FPSCR = fpscr. Small whole numbers, so every sum is exact
 * in any rounding mode and raises no exception flag.
 */
void fp_state_init(fp_state_t *start, uint32_t base, uint32_t step, uint32_t fpscr);

/* The number of words of `end` from S`first` (0 or 16) on, FPSCR included,
 * other than `rounds` turns of the loop from `start` give: 0 when nothing
 * disturbed it. */
unsigned fp_state_wrong(const fp_state_t *start, const fp_state_t *end, uint32_t rounds,
                        unsigned first);

#ifdef __cplusplus
}
#endif

#endif /* FP_CHURN_H */
