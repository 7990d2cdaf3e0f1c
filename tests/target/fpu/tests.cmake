# The hard-float build (FPU = hard), one case per run: FP state across
# switches and how threads are saved, a thread ending with FP state, and
# faults with the extended frame. At a fault report's breakpoint the core
# registers must be back in place, as in the faults test (its pattern:
# faults/tests.cmake comes first), with the stack pointer from before the
# extended frame.
target_app(fpu)
if(NOT faults_restored)
  message(FATAL_ERROR "tests/target/fpu needs faults_restored from tests/target/faults/tests.cmake")
endif()
foreach(case switches thread_end)
  target_run(fpu_${case} fpu EXPECT expected/${case}.txt STDIN input/${case}.txt)
endforeach()
foreach(case fault_thread fault_handler)
  target_run(fpu_${case} fpu EXPECT expected/${case}.txt STATUS 101 STDIN input/${case}.txt
             STDERR ${faults_restored})
endforeach()
