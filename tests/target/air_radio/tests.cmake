# Several boards on one air, each running air_radio and told its part on the
# console: a packet from one board to another (with standard input piped to
# board 1 and the run repeated to the byte), a collision, the RSSI of a pair,
# a seeded loss, 32 boards, one board's --until, each board's identity, the
# capture (decoded by tshark, from a file and live from a pipe), the ends of
# a run (with hello-world), a board that faults (with the faults test's
# image) and the options refused.
target_app(air_radio BOARDS nrf52dk)
foreach(case two_boards collision rssi_per_pair loss many_boards until identities capture live_capture ends failing_board
             refusals)
  add_test(NAME target_air_${case}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_air.py --sim $<TARGET_FILE:nrf52sim>
                   --elf ${CMAKE_CURRENT_LIST_DIR}/bin/nrf52dk/air_radio.elf
                   --hello ${PROJECT_SOURCE_DIR}/examples/hello-world/bin/nrf52dk/hello-world.elf
                   --faults ${CMAKE_CURRENT_LIST_DIR}/../faults/bin/nrf52dk/faults.elf ${case})
  set_tests_properties(target_air_${case} PROPERTIES
                       FIXTURES_REQUIRED "target_air_radio;target_faults;firmware" LABELS "target" TIMEOUT 120)
endforeach()
