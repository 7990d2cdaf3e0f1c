/*
 * Start-up of the system modules on the main thread. No module of this
 * build needs one, so there is nothing to do yet.
 */
#include "auto_init.h"

extern "C" void auto_init(void)
{
}
