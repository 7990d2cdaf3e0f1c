# The priority-inheritance lock: the classic inversion fixed, inheritance
# through a chain of locks, and refused calls.
target_app(priority_inheritance)
target_run(priority_inheritance priority_inheritance EXPECT expected.txt STATUS 0
           ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
