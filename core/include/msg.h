/*
 * The message record of the message module. Only the record and the fields
 * each thread carries for it exist here; nothing sends or receives yet.
 */
#ifndef MSG_H
#define MSG_H

#include <stdint.h>

#include "kernel_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    kernel_pid_t sender_pid;
    uint16_t type;
    union {
        void *ptr;
        uint32_t value;
    } content;
} msg_t;

#ifdef __cplusplus
}
#endif

#endif /* MSG_H */
