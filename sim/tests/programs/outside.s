@ Linked to an address where mps2-an386 has no memory: loading must fail.
    .section .data
    .word 0x12345678
