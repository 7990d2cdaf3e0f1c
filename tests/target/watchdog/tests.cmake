# The watchdog driver and the reset reason: arguments refused, feeding that
# keeps the chip alive past the timeout, the reset once feeding stops, and
# the next boot's reason through reset_reason() and the shell's reset, and a
# software reset after it.
target_app(watchdog NEEDS wdt)
target_run(watchdog watchdog EXPECT expected.txt STATUS 105)

# examples/watchdog (from the firmware fixture): both boots, then System OFF.
foreach(board IN LISTS TARN_TEST_BOARDS)
  missing_features(missing ${board} wdt)
  if(missing)
    continue()
  endif()
  board_test_name(test target_example_watchdog ${board})
  add_test(NAME ${test}
           COMMAND ${Python3_EXECUTABLE} ${TARGET_TESTS_DIR}/check_output.py
                   --sim $<TARGET_FILE:nrf52sim> --board ${board}
                   --elf ${PROJECT_SOURCE_DIR}/examples/watchdog/bin/${board}/watchdog.elf
                   --expect ${CMAKE_CURRENT_LIST_DIR}/example.expected
                   --status 105)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED firmware LABELS "target" TIMEOUT 120)
endforeach()
