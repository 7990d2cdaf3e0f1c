# The console printf's own core: the C library's output for each format.
target_app(printf_core)
target_run(printf_core printf_core EXPECT expected.txt)
