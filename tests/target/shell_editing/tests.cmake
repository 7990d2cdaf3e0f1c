# The shell through scripted keys: editing, history, line ends, bad input,
# Ctrl-D, the built-in commands, and reboot starting the image again.
target_app(shell_editing)
target_run(shell_editing shell_editing EXPECT expected.txt
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
