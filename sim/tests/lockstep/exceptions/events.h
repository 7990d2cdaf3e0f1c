// An event log for exception programs: handlers record what ran in which
// order without calling the C library, and Thread mode prints the log.
#pragma once

#include "scs.h"

#include <stdio.h>

#define EVENTS_MAX 64

struct event {
    const char* what;
    uint32_t value;
};

static struct event events[EVENTS_MAX];
static volatile unsigned events_count;

static inline void event(const char* what, uint32_t value) {
    if (events_count < EVENTS_MAX) {
        events[events_count].what = what;
        events[events_count].value = value;
        events_count = events_count + 1;
    }
}

static inline void events_print(const char* title) {
    printf("%s:", title);
    for (unsigned i = 0; i < events_count; i++) printf(" %s=%x", events[i].what, (unsigned)events[i].value);
    printf("\n");
    events_count = 0;
}
