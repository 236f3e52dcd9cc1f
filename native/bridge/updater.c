#include "vxupd.h"

// This build has no software-update framework on Linux: starting the updater
// and asking it for a check do nothing.

void vxupd_start(void) {}

void vxupd_check(void) {}
