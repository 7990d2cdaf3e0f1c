/*
 * The kernel described for debuggers: one versioned record, in flash in a
 * section of its own (.kernel_debug_info), giving the kernel's version, where
 * the thread table and the running thread are, the offsets of the thread
 * record's fields, the status names and the layout of a switched-out
 * thread's saved context. Host tools read it from the ELF file or from
 * memory instead of keeping a copy of the layout; a tool checks magic,
 * version and size before it reads anything else.
 */
#ifndef KERNEL_DEBUG_INFO_H
#define KERNEL_DEBUG_INFO_H

#include <stdint.h>

#include "thread.h"

#ifdef __cplusplus
extern "C" {
#endif

#define KERNEL_DEBUG_INFO_MAGIC (0x4944424bu) /* "KBDI", little-endian */
/* Raised whenever a field changes meaning or place; fields are only added
 * at the end, with `size` growing, within one version. */
#define KERNEL_DEBUG_INFO_VERSION (1)

typedef struct {
    uint32_t magic;
    uint16_t version;
    uint16_t size;                     /* bytes of this record */
    const char *kernel_version;        /* TARN_VERSION, NUL-terminated */
    volatile thread_t *const *threads; /* sched_threads, indexed by pid */
    volatile thread_t *const *active;  /* &sched_active_thread */
    uint16_t pid_first, pid_last;
    uint16_t thread_size; /* sizeof(thread_t) */
    uint8_t prio_levels;
    uint8_t pid_size; /* bytes of kernel_pid_t */
    /* Offsets in thread_t. */
    uint8_t thread_sp, thread_status, thread_priority, thread_pid;
    uint8_t thread_rq_entry, thread_name, thread_stack_start, thread_stack_size;
    /* Statuses: `status_count` names, each NUL-terminated, back to back
     * from value 0; a thread is on its run queue from status_on_runqueue. */
    uint8_t status_count, status_on_runqueue, status_running, status_names_size;
    const char *status_names;
    /* A switched-out thread's saved context, as offsets from its saved sp:
     * the EXC_RETURN it resumes with, r4 (r5-r11 follow), and the bytes the
     * switch saved below the processor's frame; when EXC_RETURN bit 4 is
     * clear (FP state), `frame_fp_size` more bytes of S16-S31 lie between. */
    uint8_t frame_exc_return, frame_r4, frame_saved_size, frame_fp_size;
    /* &sched_active_pid: while no thread is active (one has just ended, the
     * switch has not chosen the next), the thread that last ran. */
    volatile kernel_pid_t *active_pid;
} kernel_debug_info_t;

extern const kernel_debug_info_t kernel_debug_info;

/* The name of `status` from the record; "?" for a value it does not name. */
const char *kernel_status_name(unsigned status);

#ifdef __cplusplus
}
#endif

#endif /* KERNEL_DEBUG_INFO_H */
