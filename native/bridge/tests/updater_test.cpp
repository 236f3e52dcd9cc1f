// The updater: its blocks run on the main loop, in order, and make one manager.

#include <glib.h>
#include <gtest/gtest.h>

#include "updater/updater_internal.h"
#include "vxupd.h"

namespace {

// Nothing here sets this back to 0, so the exact values expected below need each test to run in a
// process of its own.
int shown = 0;
void count_shown() {
  ++shown;
}

void run_main_loop_until_idle() {
  // FALSE keeps an iteration from blocking, and the result turns false once nothing was
  // dispatched.
  while (g_main_context_iteration(g_main_context_default(), FALSE)) {
  }
}

TEST(UpdaterTest, CheckWithoutStartMakesTheManagerFirst) {
  vxupd_set_presenter(count_shown);
  vxupd_check();
  // Nothing ran on the caller's thread.
  EXPECT_EQ(vxupd_managers_made(), 0);
  EXPECT_EQ(shown, 0);
  run_main_loop_until_idle();
  EXPECT_EQ(vxupd_managers_made(), 1);
  EXPECT_EQ(vxupd_checks_started(), 1);
  EXPECT_EQ(shown, 1);
}

TEST(UpdaterTest, StartTwiceMakesOneManager) {
  vxupd_set_presenter(count_shown);
  vxupd_start();
  vxupd_start();
  vxupd_check();
  EXPECT_EQ(vxupd_managers_made(), 0);
  run_main_loop_until_idle();
  EXPECT_EQ(vxupd_managers_made(), 1);
  EXPECT_EQ(vxupd_checks_started(), 1);
}

TEST(UpdaterTest, CallsFromAnotherThreadRunOnTheMainLoop) {
  vxupd_set_presenter(count_shown);
  GThread* thread = g_thread_new(
      "caller",
      [](gpointer) -> gpointer {
        vxupd_start();
        vxupd_check();
        vxupd_check();
        return nullptr;
      },
      nullptr);
  // After the join all three calls have returned, so the zero below shows they were queued rather
  // than run on the calling thread.
  g_thread_join(thread);
  EXPECT_EQ(vxupd_checks_started(), 0);
  run_main_loop_until_idle();
  EXPECT_EQ(vxupd_managers_made(), 1);
  // Two checks stay two: they are not merged while they wait for the loop.
  EXPECT_EQ(vxupd_checks_started(), 2);
  EXPECT_EQ(shown, 2);
}

}  // namespace
