# Core set-up and interrupt control: priorities, VTOR, SCR and CCR after
# start-up, nested masking, and irq_arch_in() in each kind of context.
target_app(core_setup)
target_run(core_setup core_setup EXPECT expected.txt STATUS 0
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
