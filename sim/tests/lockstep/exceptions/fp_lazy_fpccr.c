// fp_lazy.c with FPCCR's values recorded (compared by output only).
#define READ_FPCCR
#include "fp_lazy.c"
