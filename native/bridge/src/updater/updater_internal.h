#pragma once
// What the updater's tests look at, and the seam for its dialog.

#ifdef __cplusplus
extern "C" {
#endif

// Update managers made so far (at most one), and checks started on it.
int vxupd_managers_made(void);
int vxupd_checks_started(void);

// Replaces what a check shows the user (a GTK dialog by default).
typedef void (*VxupdPresenter)(void);
void vxupd_set_presenter(VxupdPresenter presenter);

#ifdef __cplusplus
}
#endif
