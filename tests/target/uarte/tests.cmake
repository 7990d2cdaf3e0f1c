# The console on UARTE0 (module periph_uarte): output from flash and RAM in
# several transfers, a refused rate, input received and echoed.
target_app(uarte NEEDS uarte)
target_run(uarte uarte EXPECT expected.txt ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
