# The C library layer: errno, the heap's first address and its end, buffering.
target_app(libc)
target_run(libc libc EXPECT expected.txt)
