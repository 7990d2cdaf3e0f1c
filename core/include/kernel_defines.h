/*
 * Helpers shared by every part of the kernel: the way back from an embedded
 * list node to the record that holds it, and the no-return marker.
 */
#ifndef KERNEL_DEFINES_H
#define KERNEL_DEFINES_H

#include <stddef.h>

/* Address of the record of type `type` whose member `member` is at `ptr`.
 * Qualifiers of `ptr` are dropped: the caller knows what the record is. */
#define container_of(ptr, type, member) ((type *)((char *)(ptr)-offsetof(type, member)))

/* Works in C and C++ alike, unlike _Noreturn and [[noreturn]]. */
#define NORETURN __attribute__((noreturn))

#endif /* KERNEL_DEFINES_H */
