/* The stack_limits cases in the hard-float build: its larger guard and
 * smaller frame limit, and an FP thread's exception frame as the deepest
 * write after a frame. */
#include "../stack_limits/main.c"
