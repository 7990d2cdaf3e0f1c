# Boards as test parameters. TARN_BOARD is the board of the tests that take
# a single one (the GDB sessions, the long console flood); the on-target
# suite runs on every board of TARN_TEST_BOARDS (by default every board with
# a boards/<board>/metadata.txt, TARN_BOARD first), under plain test names on
# TARN_BOARD and with ".<board>" appended on the others. Either may be given
# with -D; neither is cached, so a new default reaches existing builds.
if(NOT DEFINED TARN_BOARD)
  set(TARN_BOARD nrf52dk)
endif()
if(NOT DEFINED TARN_TEST_BOARDS)
  file(GLOB metadata_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/boards/*/metadata.txt)
  set(TARN_TEST_BOARDS ${TARN_BOARD})
  foreach(file IN LISTS metadata_files)
    cmake_path(GET file PARENT_PATH dir)
    cmake_path(GET dir FILENAME board)
    list(APPEND TARN_TEST_BOARDS ${board})
  endforeach()
  list(REMOVE_DUPLICATES TARN_TEST_BOARDS)
endif()

# board_metadata(<board>): the board's boards/<board>/metadata.txt as
# variables of the caller, BOARD_<board>_<KEY> (key in capitals; FEATURES
# a list), for the whole tree when called at the top.
function(board_metadata board)
  set(file ${PROJECT_SOURCE_DIR}/boards/${board}/metadata.txt)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "unknown board '${board}': no ${file}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*([a-z_]+)[ \t]*=[ \t]*(.*[^ \t])?[ \t]*$")
      message(FATAL_ERROR "${file}: not 'key = value': ${line}")
    endif()
    string(TOUPPER ${CMAKE_MATCH_1} key)
    separate_arguments(value UNIX_COMMAND "${CMAKE_MATCH_2}")
    set(BOARD_${board}_${key} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

foreach(board IN LISTS TARN_BOARD TARN_TEST_BOARDS)
  board_metadata(${board})
endforeach()

# board_test_name(<var> <name> <board>): the test's name on that board.
function(board_test_name var name board)
  if(board STREQUAL TARN_BOARD)
    set(${var} ${name} PARENT_SCOPE)
  else()
    set(${var} ${name}.${board} PARENT_SCOPE)
  endif()
endfunction()
