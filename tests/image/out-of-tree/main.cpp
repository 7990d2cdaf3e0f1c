/*
 * An application kept outside the tree, built the way a user's would be:
 * its Makefile names the tree with TARNBASE and nothing more.
 */
#include <cstdio>

#include "sched.h"

int main()
{
    std::printf("out-of-tree application on %s, thread %d\n", TARN_BOARD,
                static_cast<int>(sched_active_pid));
    return 0;
}
