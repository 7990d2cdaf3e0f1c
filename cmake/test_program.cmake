# test_program(<target> [PCH <headers>...]): a test executable's own code is
# built for a short compile rather than for speed (-Og); the code under test
# keeps the build type's optimisation in the libraries it links. The given
# headers (GoogleTest's, the standard ones its files share) come precompiled
# for its C++ files.
function(test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 T "" "" "PCH")
  target_compile_options(${target} PRIVATE -Og)
  foreach(header IN LISTS T_PCH)
    string(REPLACE ">" "$<ANGLE-R>" header "${header}")
    target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
endfunction()
