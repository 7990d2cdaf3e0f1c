/*
 * Start-up hook of the system modules, run on the main thread before the
 * banner.
 */
#ifndef AUTO_INIT_H
#define AUTO_INIT_H

#ifdef __cplusplus
extern "C" {
#endif

void auto_init(void);

#ifdef __cplusplus
}
#endif

#endif /* AUTO_INIT_H */
