/*
 * Lets every other thread more urgent than SETTLE_PRIORITY run until it
 * blocks or ends, then resumes the caller: a thread can wait for less
 * urgent threads without a timer.
 */
#ifndef SETTLE_H
#define SETTLE_H

/* Priority of the thread that wakes the caller again: just above idle. */
#define SETTLE_PRIORITY (14)

/*
 * Blocks the calling thread until nothing more urgent than SETTLE_PRIORITY
 * is runnable. The first call creates one waker thread, which exists from
 * then on. Thread code only, with interrupts enabled.
 */
void settle(void);

#endif /* SETTLE_H */
