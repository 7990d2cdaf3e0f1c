/*
 * The recorded sequence: one bounded text buffer, appended to with
 * interrupts masked so that a handler's token never splits a thread's.
 */
#include "sequence.h"

#include <stdio.h>
#include <string.h>

#include "irq.h"

static char text[256];
static size_t used;

void seq_reset(void)
{
    unsigned int state = irq_disable();
    used = 0;
    text[0] = '\0';
    irq_restore(state);
}

void seq_add(const char *token)
{
    unsigned int state = irq_disable();
    size_t len = strlen(token);
    /* A full buffer shows as a truncated sequence, never as an overrun. */
    if (used + len + 2 <= sizeof(text)) {
        if (used > 0) {
            text[used++] = ' ';
        }
        memcpy(&text[used], token, len + 1);
        used += len;
    }
    irq_restore(state);
}

void seq_print(const char *label)
{
    printf("%s: %s\n", label, text);
    seq_reset();
}
