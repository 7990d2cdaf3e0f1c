@ Prints the string at the start of data memory, which another image supplies.
    .include "runtime.inc"
    vectors reset, hang

    .thumb_func
reset:
    print 0x20000000
    exit 0
    .thumb_func
hang:
    b hang
