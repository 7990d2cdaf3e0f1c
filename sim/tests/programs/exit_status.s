@ Ends at once with SYS_EXIT_EXTENDED and the status given at build time
@ (--defsym STATUS=n).
    .include "runtime.inc"
    vectors reset, reset

    .thumb_func
reset:
    exit STATUS
