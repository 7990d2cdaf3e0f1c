# $(call read_flags,FILE): the flags of a one-flag-per-line file, comments
# (lines starting with #) left out. The same files are read by CMake
# (cmake/flags.cmake) and Python, so each flag is written once.
read_flags = $(strip $(foreach line,$(shell grep -v '^\#' $(1)),$(line)))
