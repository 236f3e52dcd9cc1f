#pragma once
// What the updater's tests look at.

#ifdef __cplusplus
extern "C" {
#endif

// Update managers made so far (at most one), and checks started on it.
int vxupd_managers_made(void);
int vxupd_checks_started(void);

#ifdef __cplusplus
}
#endif
