# The console flooded at line rate for 10 s of board time while main prints
# without pause: every output line whole, the first 64 bytes kept.
target_app(flood BOARDS ${TARN_BOARD})
add_test(NAME target_flood
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_flood.py
                 --sim $<TARGET_FILE:nrf52sim> --elf ${CMAKE_CURRENT_LIST_DIR}/bin/${TARN_BOARD}/flood.elf
                 --machine ${TARN_BOARD})
# The longest run of make test: started as soon as its application is built,
# and run on the default board alone (the UART is the same on the others).
set_tests_properties(target_flood PROPERTIES FIXTURES_REQUIRED target_flood LABELS "target" TIMEOUT 600 COST 10)
