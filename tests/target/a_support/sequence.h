/*
 * A sequence of events recorded by several threads (and interrupt handlers),
 * compared as one line with the expected order.
 */
#ifndef SEQUENCE_H
#define SEQUENCE_H

/* Starts a new sequence. */
void seq_reset(void);

/* Appends `token`, space-separated; safe from threads and handlers. */
void seq_add(const char *token);

/* The sequence so far. */
const char *seq_text(void);

/* Prints "<label>: <sequence>" and starts a new sequence. */
void seq_print(const char *label);

#endif /* SEQUENCE_H */
