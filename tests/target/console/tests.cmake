# Console input: a sleeping reader woken by the next byte, lines through
# fgets and getchar, and the 64-byte limit of bytes nobody reads.
target_app(console)
target_run(console console EXPECT expected.txt
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.txt)
