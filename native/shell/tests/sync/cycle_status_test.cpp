/*
 * Checks how the outcome of one sync cycle becomes a state word and a detail text. Each row builds
 * a CycleOutcome, hands it to cycle_status and compares both strings exactly, so singular and
 * plural wording counts too. Errors decide the state before anything that merely waits.
 */
#include "cycle_status.h"

#include <gtest/gtest.h>

#include "vxck.h"

namespace vexalune::shell {
namespace {

// The defaults describe a cycle that left nothing over, so a row spells out arguments only up to
// the last one it needs.
CycleOutcome outcome(std::vector<std::string> errors, bool still_running = false,
                     std::int64_t unsent = 0, std::string reason = "", std::size_t notes = 0,
                     std::size_t folders = 0) {
  return {std::move(errors), still_running, unsent, std::move(reason), notes, folders};
}

TEST(CycleStatus, OkOnlyWhenNothingIsLeft) {
  struct Case {
    const char* what;
    CycleOutcome outcome;
    CycleStatus expected;
  };
  // As the reason for unsent changes this text gives "syncing", where other reasons give "error".
  // It also stands before the count instead of after a colon.
  const std::string slow = VXCK_STILL_RUNNING_TEXT;
  // Unsent changes join an error's detail only when a reason came with them: "fetch: x" with 1
  // refused change lists both, while "e" with 4 changes and no reason stays "e".
  const Case cases[] = {
      {"all done", outcome({}), {"ok", ""}},
      {"errors", outcome({"fetch: x", "note n: y"}), {"error", "fetch: x; note n: y"}},
      {"a send that failed",
       outcome({}, false, 3, "sync server unreachable"),
       {"error", "3 changes wait to be sent to the sync server: sync server unreachable"}},
      {"errors and a failed send",
       outcome({"fetch: x"}, false, 1, "refused"),
       {"error", "fetch: x; 1 change waits to be sent to the sync server: refused"}},
      {"a send under way",
       outcome({}, false, 2),
       {"syncing", "2 changes wait to be sent to the sync server"}},
      {"a send past its wait",
       outcome({}, false, 1, slow),
       {"syncing", slow + "; 1 change waits to be sent to the sync server"}},
      {"the fetch past its wait", outcome({}, true), {"syncing", slow}},
      {"one note waits",
       outcome({}, false, 0, "", 1, 0),
       {"syncing",
        "1 note waits for attachments or folders that have not arrived from the sync server "
        "yet"}},
      {"notes and a folder wait",
       outcome({}, false, 0, "", 2, 1),
       {"syncing",
        "2 notes and 1 folder wait for attachments or folders that have not arrived from the "
        "sync server yet"}},
      {"an error outweighs what waits", outcome({"e"}, true, 4, "", 1, 1), {"error", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CycleStatus got = cycle_status(c.outcome);
    EXPECT_EQ(got.state, c.expected.state);
    EXPECT_EQ(got.detail, c.expected.detail);
  }
}

}  // namespace
}  // namespace vexalune::shell
