#pragma once
// The engine's view of the local library: every folder, every note (its
// digest and what the conflict rule needs) and every attachment. Read once
// in bounded steps, then kept across passes: the rows the store reports
// written since are read again, and each record the pull applies updates its
// row, so the work under the database lock follows what changed.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "outcome.h"
#include "shadow.h"
#include "vx/database.h"
#include "vx/records.h"
#include "vx/sync.h"

namespace vexalune::sync {

struct LocalFolder {
  vx::Folder row;
  std::string key;
  std::string digest;
};

struct LocalNote {
  std::string folder_id;
  int64_t updated_at = 0;
  std::string key;
  std::string digest;
};

struct Local {
  std::unordered_map<std::string, LocalFolder> folders;
  std::unordered_map<std::string, LocalNote> notes;
  std::unordered_map<std::string, vx::Attachment> attachments;
  // Ids of the notes not yet found to match the shadow. A note leaves the
  // set when a pass finds it unchanged, sends it, or records the digest of
  // what it applied; only those steps change a note's entry in the shadow,
  // so an idle pass looks at these notes alone.
  std::unordered_set<std::string> pending_notes;
  // Set when a row could not be read back after an apply: the view may no
  // longer match the store and is rebuilt next time.
  bool stale = false;
  // Set once the cloud's copies of the attachments sent before were checked
  // for halves (Push::resend_half_attachments).
  bool sent_attachments_checked = false;
};

// Where a pass lets others use the library: afterwards the view holds the
// rows they wrote meanwhile.
using Between = std::function<void()>;

// The view, kept for one connection: it alone takes what the connection
// reports written.
class LocalCache {
 public:
  // The current view: the rows written since the last call read again, or
  // the whole library read in steps (the first time, for another database
  // or shadow, or after more writes than the store keeps track of), with
  // `between` called after each step. The error is the store's message.
  Outcome<Local*> read_local(vx::Database& db, const Shadow& shadow, const Between& between = {});
  // Before the library is let go: what the pass wrote itself is in the view
  // already, so only the attachments are read again when it wrote some.
  Failure settle(vx::Database& db);
  // After the library was taken back: the rows others wrote meanwhile. An
  // error leaves the view to be read again in full next time.
  Failure catch_up(vx::Database& db);
  void invalidate() { valid_ = false; }

 private:
  Failure build(vx::Database& db, const Between& between);
  Failure apply(vx::Database& db, const vx::WrittenRows& written);

  Local view_;
  bool valid_ = false;
  const vx::Database* db_ = nullptr;
  const Shadow* shadow_ = nullptr;
};

// The note as the store holds it, with its attachment links, as the engine
// exchanges it; none when there is no such note. The error is the store's
// message.
Outcome<std::optional<vx::RemoteNote>> read_remote_note(vx::Database& db, const std::string& id);

// After a note's links were written here: brings its row of the view up to
// date from the store, for the push to look at again. The error is the
// store's message.
Failure reread_note(vx::Database& db, Local& local, const std::string& id);

// After a folder or note record was applied: brings that row of the view up
// to date from the store and records the digest of the row as stored. A
// failed read appends its message to `errors`.
void store_applied_digest(vx::Database& db, Local& local, Shadow& shadow, std::string_view type,
                          const std::string& id, std::vector<std::string>& errors);

// Re-reads the attachment rows into the view.
Failure refresh_attachments(vx::Database& db, Local& local);

struct SyncReport;

// One attempt at a folder deletion that came from the cloud. True when the
// folder needs no further attempt (removed, gone already, or an error was
// recorded), false while it is changed here or not empty.
bool delete_folder(vx::Database& db, Local& local, Shadow& shadow, const std::string& id,
                   SyncReport& report);

}  // namespace vexalune::sync
