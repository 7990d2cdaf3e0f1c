@ Prints, then sleeps with nothing left to wake it: the board is idle.
    .include "runtime.inc"
    vectors reset, hang

    .thumb_func
reset:
    print going
    wfi
    print woke
    exit 1
    .thumb_func
hang:
    b hang

    .section .rodata
going: .asciz "going to sleep\n"
woke:  .asciz "woke up\n"
