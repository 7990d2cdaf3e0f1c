# The PPI helper: channels refused, given out, taken back and forked; then
# TIMER0's compare toggling a pin through GPIOTE with the CPU asleep and its
# interrupts off, checked in the waveform to the cycle (check_vcd.py).
target_app(ppi NEEDS ppi)
target_run(ppi ppi EXPECT expected.txt STATUS 104 ARGS --timeout 100ms)
foreach(board IN LISTS TARN_TEST_BOARDS)
  missing_features(missing ${board} ppi)
  if(missing)
    continue()
  endif()
  board_test_name(test target_ppi_waveform ${board})
  board_test_name(fixture target_ppi ${board})
  add_test(NAME ${test}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_vcd.py $<TARGET_FILE:nrf52sim>
                   ${PROJECT_SOURCE_DIR}/boot/bin/first-stage.elf ${CMAKE_CURRENT_LIST_DIR}/bin/${board}/ppi.elf
                   --machine ${board})
  set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${fixture} LABELS "target" TIMEOUT 120)
endforeach()
