@ A counted loop: a fixed number of instructions and cycles, then exit 0;
@ with --max-cycles it stops early.
    .include "runtime.inc"
    vectors reset, hang

    .thumb_func
reset:
    ldr r2, =100000
1:  subs r2, #1
    bne 1b
    exit 0
    .thumb_func
hang:
    b hang
