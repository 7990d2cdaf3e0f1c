# Faults and panics, one case per run: the case's name is the console input,
# the expected report is expected/<case>.txt, and for one case of each fault
# class the simulator's explanation of the halt explained/<case>.txt. At the report's breakpoint the
# simulator's register dump must show the faulting thread's registers back
# in place (r11 holds the stack pointer the fault interrupted).
target_app(faults)

set(faults_restored
    "BKPT #0x01"
    "R1  11111111  R2  22222222  R3  33333333\nR4  44444444  R5  55555555  R6  66666666  R7  77777777\nR8  88888888  R9  99999999  R10 aaaaaaaa  R11 ([0-9a-f]{8})\nR12 cccccccc  SP  \\1  LR  dddddddd")

function(faults_case name)
  cmake_parse_arguments(PARSE_ARGV 1 C "EXPLAINED" "CASE;STATUS" "STDERR;ARGS")
  if(NOT C_CASE)
    set(C_CASE ${name})
  endif()
  if(NOT DEFINED C_STATUS)
    set(C_STATUS 101)
  endif()
  if(C_EXPLAINED)
    set(explained EXPLAINED explained/${name}.txt)
  else()
    set(explained)
  endif()
  target_run(faults_${name} faults EXPECT expected/${name}.txt STATUS ${C_STATUS}
             STDIN input/${C_CASE}.txt STDERR ${C_STDERR} ARGS ${C_ARGS} ${explained})
endfunction()

faults_case(bad_load EXPLAINED STDERR ${faults_restored} "R0  {ram_end}" "PRIMASK 0")
faults_case(bad_load_continue CASE bad_load STATUS 105 ARGS --on-bkpt continue)
faults_case(report_stack_use STATUS 105 ARGS --on-bkpt continue)
# As on a board with no probe attached: the report's BKPT, inside HardFault,
# locks the core up; a panic's BKPT becomes a HardFault (DEBUGEVT) first.
faults_case(bad_load_no_probe CASE bad_load STATUS 102 STDERR "lockup" ARGS --on-bkpt fault)
faults_case(failed_assertion_no_probe CASE failed_assertion STATUS 102 STDERR "lockup" ARGS --on-bkpt fault)
faults_case(msp_at_lower_bound STDERR "BKPT #0x01")
faults_case(msp_just_valid STDERR ${faults_restored})
faults_case(msp_at_ram_end STDERR ${faults_restored})
faults_case(msp_above_ram_end EXPLAINED STDERR "BKPT #0x01")
faults_case(misaligned_sp STDERR ${faults_restored} "SP  [0-9a-f]{7}[4c]  LR")
faults_case(isr_stack_overrun STDERR ${faults_restored})
faults_case(stray_irq_0 STDERR "BKPT #0x00" "PRIMASK 1" "Handler mode \\(exception 16\\)")
faults_case(stray_irq_37 EXPLAINED STDERR "BKPT #0x00" "PRIMASK 1" "Handler mode \\(exception 53\\)")
faults_case(nmi EXPLAINED STDERR "BKPT #0x00" "PRIMASK 1" "Handler mode \\(exception 2\\)")
faults_case(failed_assertion EXPLAINED STDERR "BKPT #0x00" "PRIMASK 1" "Thread mode")
faults_case(second_panic STDERR "BKPT #0x00" "PRIMASK 1" "Thread mode")
faults_case(svc_masked EXPLAINED STDERR ${faults_restored} "PRIMASK 1")
faults_case(undefined EXPLAINED STDERR ${faults_restored} "PRIMASK 0")
faults_case(psp_below_ram STDERR "BKPT #0x01")
faults_case(psp_above_ram STDERR "BKPT #0x01")
faults_case(psp_in_flash EXPLAINED STDERR "BKPT #0x01")
faults_case(isr_fault_with_room EXPLAINED STDERR ${faults_restored} "Handler mode \\(exception 3\\)")
faults_case(isr_fault_without_room STDERR "BKPT #0x01")

# Panics while two threads print and bytes keep arriving (input scripts):
# the whole report, then the halt with interrupts masked.
foreach(name panic_while_printing panic_interrupts_printing)
  target_run(faults_${name} faults EXPECT expected/${name}.txt STATUS 101
             STDERR "BKPT #0x00" "PRIMASK 1" "Thread mode"
             ARGS --input-script ${CMAKE_CURRENT_LIST_DIR}/input/${name}.script)
endforeach()
