/*
 * The console reader every sweep scenario runs beside its own threads: a
 * thread more urgent than main that reads two bytes (the one the input
 * script sends, the one the sweep raises), so each raised byte wakes a
 * thread in the middle of whatever the window runs.
 */
#ifndef SWEEP_READER_H
#define SWEEP_READER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Starts the reader at `priority`. */
void sweep_reader_start(int priority);

/* Waits for the reader to have both bytes and prints "reader: XY", the
 * bytes in order of value. */
void sweep_reader_report(void);

#ifdef __cplusplus
}
#endif

#endif /* SWEEP_READER_H */
