/*
 * Start-up of the system modules on the main thread, for the modules the
 * application enabled.
 */
#include "auto_init.h"

#ifdef MODULE_PERIPH_RESET_REASON
#include "periph/reset_reason.h"
#endif
#ifdef MODULE_TIMER
#include "timer.h"
#endif

extern "C" void auto_init(void)
{
#ifdef MODULE_PERIPH_RESET_REASON
    reset_reason_init();
#endif
#ifdef MODULE_TIMER
    timer_service_init();
#endif
}
