/*
 * The peer kernel configured as a benchmark would: preemptive, port-optimised
 * task selection, no checks, no trace, no statistics, no software timers, one
 * notification per task, tasks allocated from a fixed heap. Interrupt
 * priorities are for the emulated core's eight priority bits.
 */
#pragma once

#define configUSE_PREEMPTION                    1
#define configUSE_PORT_OPTIMISED_TASK_SELECTION 1
#define configUSE_TIME_SLICING                  1
#define configUSE_TICKLESS_IDLE                 0
#define configCPU_CLOCK_HZ                      25000000 /* mps2-an386's system clock */
#define configTICK_RATE_HZ                      1000
#define configTICK_TYPE_WIDTH_IN_BITS           TICK_TYPE_WIDTH_32_BITS
#define configMAX_PRIORITIES                    4
#define configMINIMAL_STACK_SIZE                128 /* words */
#define configMAX_TASK_NAME_LEN                 8
#define configIDLE_SHOULD_YIELD                 1
#define configTASK_NOTIFICATION_ARRAY_ENTRIES   1
#define configUSE_TASK_NOTIFICATIONS            1

#define configSUPPORT_STATIC_ALLOCATION  0
#define configSUPPORT_DYNAMIC_ALLOCATION 1
#define configTOTAL_HEAP_SIZE            4096

#define configUSE_MUTEXES             0
#define configUSE_RECURSIVE_MUTEXES   0
#define configUSE_COUNTING_SEMAPHORES 0
#define configQUEUE_REGISTRY_SIZE     0
#define configUSE_TIMERS              0
#define configUSE_CO_ROUTINES         0
#define configUSE_NEWLIB_REENTRANT    0

#define configUSE_IDLE_HOOK                  0
#define configUSE_TICK_HOOK                  0
#define configUSE_MALLOC_FAILED_HOOK         0
#define configCHECK_FOR_STACK_OVERFLOW       0
#define configUSE_TRACE_FACILITY             0
#define configGENERATE_RUN_TIME_STATS        0
#define configUSE_STATS_FORMATTING_FUNCTIONS 0
#define configRECORD_STACK_HIGH_ADDRESS      0
/* configASSERT is left undefined: no checks. */

/* PendSV and SysTick at the lowest priority; interrupts at 0x40 and less
 * urgent may use the kernel's FromISR calls. */
#define configKERNEL_INTERRUPT_PRIORITY      0xFF
#define configMAX_SYSCALL_INTERRUPT_PRIORITY 0x40

#define INCLUDE_vTaskSuspend           1 /* an endless wait blocks without a timeout */
#define INCLUDE_vTaskDelete            0
#define INCLUDE_vTaskDelay             0
#define INCLUDE_vTaskDelayUntil        0
#define INCLUDE_vTaskPrioritySet       0
#define INCLUDE_uxTaskPriorityGet      0
#define INCLUDE_xTaskGetSchedulerState 0

/* The start-up's vector table names the core's exceptions. */
#define vPortSVCHandler     SVC_Handler
#define xPortPendSVHandler  PendSV_Handler
#define xPortSysTickHandler SysTick_Handler
