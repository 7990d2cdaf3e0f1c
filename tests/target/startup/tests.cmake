# Start-up: the greeting application as shipped, and startup, which looks at
# the machine as the reset handler and board_init leave it for main().

# The LEDs' whole history: dark (undriven) at reset, lit for the moment
# board_init has made the pins outputs but not yet driven them high, then
# dark for good.
set(startup_dark "LED1 dark LED2 dark LED3 dark LED4 dark")
set(startup_leds "^leds: ${startup_dark} \\(at 0\\.000000 s\\)\\nleds: LED1 lit LED2 lit LED3 lit LED4 lit \\(at [^)]*\\)\\nleds: ${startup_dark} \\(at [^)]*\\)\\n(?![\\s\\S]*leds:)")

# examples/hello-world comes from the firmware fixture, not from target_app.
foreach(board IN LISTS TARN_TEST_BOARDS)
  board_test_name(test target_hello_world ${board})
  add_test(NAME ${test}
           COMMAND ${Python3_EXECUTABLE} ${TARGET_TESTS_DIR}/check_output.py
                   --sim $<TARGET_FILE:nrf52sim> --board ${board}
                   --elf ${PROJECT_SOURCE_DIR}/examples/hello-world/bin/${board}/hello-world.elf
                   --expect ${CMAKE_CURRENT_LIST_DIR}/hello-world.expected
                   --status 0 --stderr-pattern ${startup_leds} -- --leds)
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED firmware LABELS "target" TIMEOUT 120)
endforeach()

target_app(startup)
target_run(startup startup EXPECT expected.txt STATUS 0 STDERR ${startup_leds} ARGS --leds)
