# Beacons with addresses from their seeds and an observer on one air
# (check_crowd.py): eight non-connectable ones and a passive observer, four
# scannable ones and an active observer pairing each scan response with its
# advertiser; the captures read by tshark.
target_app(ble_crowd NEEDS radio BOARDS ${TARN_BOARD})
add_test(NAME target_ble_crowd
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_crowd.py $<TARGET_FILE:nrf52sim>
                 ${CMAKE_CURRENT_LIST_DIR}/bin/${TARN_BOARD}/ble_crowd.elf ${CMAKE_CURRENT_LIST_DIR})
set_tests_properties(target_ble_crowd PROPERTIES FIXTURES_REQUIRED target_ble_crowd LABELS "target" TIMEOUT 120)
