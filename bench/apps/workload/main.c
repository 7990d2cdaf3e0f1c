/*
 * bench/workload's program, unchanged, as an application on the board: the
 * emulator's rate on the DK path (MPU on, flash wait states) beside its
 * rate on mps2-an386 for the same instructions.
 */
#include "../../workload/workload.c"
