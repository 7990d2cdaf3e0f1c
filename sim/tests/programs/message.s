@ Data only: the text that print_message.s prints, proving that every image
@ on the command line is loaded.
    .section .data
    .globl message
message: .asciz "from the second image\n"
