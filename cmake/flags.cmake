# read_flags(<variable> <file>): the flags of a one-flag-per-line file,
# comments (lines starting with #) left out, as a list. makefiles/flags.mk
# reads the same files for Make.
function(read_flags variable file)
  file(STRINGS ${file} lines REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  set(${variable} ${lines} PARENT_SCOPE)
endfunction()
