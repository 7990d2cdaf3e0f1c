# The C library layer: errno, the heap's first address and its end, buffering.
target_app(b_libc)
target_run(b_libc b_libc EXPECT expected.txt)
