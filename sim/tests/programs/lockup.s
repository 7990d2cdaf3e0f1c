@ An undefined instruction whose HardFault handler faults again: lockup.
    .include "runtime.inc"
    vectors reset, hard_fault

    .thumb_func
reset:
    udf #1
    .thumb_func
hard_fault:
    udf #2
