# The ADC driver on voltages from the command line (VDD at 3.3 V, AIN7
# as a flat line of points) and from the input script's steps of AIN0.
target_app(adc NEEDS saadc)
target_run(adc adc EXPECT expected.txt
           ARGS --analog AIN0=1.65 --analog AIN1=2.5 --analog VDD=3.3 --analog AIN7=0:0.3,1s:0.3
                --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
