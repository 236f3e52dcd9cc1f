#pragma once
// The updater bridge's C interface.

#ifdef __cplusplus
extern "C" {
#endif

// Starts the software updater and returns at once.
void vxupd_start(void);

// Schedules an update check that the user asked for and returns at once.
void vxupd_check(void);

// What a check shows the user, run on the main loop; none until one is set.
typedef void (*VxupdPresenter)(void);
void vxupd_set_presenter(VxupdPresenter presenter);

#ifdef __cplusplus
}
#endif
