/*
 * The kernel's hint to the compiler about a pointer it has computed: take
 * it as it stands from here on, not as the address it was derived from.
 * Only one of the two then stays live (a register saved), and an address
 * taken this way early is in its register before the loads that use it
 * (none of them waits for it).
 */
#ifndef KEEP_AS_COMPUTED_H
#define KEEP_AS_COMPUTED_H

template <typename T> inline void keep_as_computed(T *&pointer)
{
    asm("" : "+r"(pointer));
}

#endif /* KEEP_AS_COMPUTED_H */
