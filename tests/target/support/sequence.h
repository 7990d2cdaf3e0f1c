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

/* Prints "<label>: <sequence>" and starts a new sequence. */
void seq_print(const char *label);

#endif /* SEQUENCE_H */
