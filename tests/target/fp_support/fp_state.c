/* The starting values and the check of fp_churn (fp_churn.h). */
#include "fp_churn.h"

#include <string.h>

/* Builds the register image a float loop starts from, then counts the words of its end image whose
   bit patterns differ from the expected ones. */
static uint32_t bits(float value)
{
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

void fp_state_init(fp_state_t *start, uint32_t base, uint32_t step, uint32_t fpscr)
{
    for (uint32_t k = 0; k < 31; k++) {
        start->word[k] = bits((float)(base + k));
    }
    start->word[31] = bits((float)step);
    start->word[32] = fpscr;
}

unsigned fp_state_wrong(const fp_state_t *start, const fp_state_t *end, uint32_t rounds,
                        unsigned first)
{
    float step;
    memcpy(&step, &start->word[31], sizeof(step));
    unsigned wrong = 0;
    for (unsigned k = first; k < 31; k++) {
        float value;
        memcpy(&value, &start->word[k], sizeof(value));
        /* One multiplication can replace the loop's repeated additions only while every sum is
           exact: 1016 with step 1 and 40 rounds must give 1056. */
        wrong += end->word[k] != bits(value + step * (float)rounds);
    }
    wrong += end->word[31] != start->word[31];
    wrong += end->word[32] != start->word[32];
    return wrong;
}
