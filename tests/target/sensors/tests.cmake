# Random bytes from the seed and the die temperature from the board's
# environment: the default seed with a script that changes the temperature,
# then another seed and a temperature below zero.
target_app(sensors NEEDS rng temp)
target_run(sensors sensors EXPECT expected.txt ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
target_run(sensors_seed7 sensors EXPECT expected-seed7.txt ARGS --seed 7 --temperature -40 --input /dev/null)
