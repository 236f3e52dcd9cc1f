/*
 * Reduces a cycle's outcome to one state and one line of detail. Errors come first: when there are
 * any, the detail lists them and leaves out the plain waits. Without errors the waits are joined
 * in the same way under "syncing", and an outcome with neither is "ok".
 */
#include "cycle_status.h"

#include "vxck.h"

namespace vexalune::shell {

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string unsent_text(std::int64_t n) {
  return counted(static_cast<std::size_t>(n), "change waits", "changes wait") +
         " to be sent to the sync server";
}

std::string waiting_text(std::size_t notes, std::size_t folders) {
  std::string who;
  if (notes != 0) who = counted(notes, "note", "notes");
  if (notes != 0 && folders != 0) who += " and ";
  if (folders != 0) who += counted(folders, "folder", "folders");
  // The verb follows the sum: one note alone "waits", one note and one folder "wait".
  bool one = notes + folders == 1;
  return who + (one ? " waits" : " wait") +
         " for attachments or folders that have not arrived from the sync server yet";
}

}  // namespace

CycleStatus cycle_status(const CycleOutcome& o) {
  std::vector<std::string> errors = o.errors;
  // Unsent changes count as an error only when a reason other than the still-running text is
  // given; otherwise they are reported below as a wait.
  const bool send_failed =
      o.unsent > 0 && !o.unsent_reason.empty() && o.unsent_reason != VXCK_STILL_RUNNING_TEXT;
  if (send_failed) errors.push_back(unsent_text(o.unsent) + ": " + o.unsent_reason);
  if (!errors.empty()) {
    std::string detail;
    for (const std::string& e : errors) {
      if (!detail.empty()) detail += "; ";
      detail += e;
    }
    return {"error", detail};
  }
  std::vector<std::string> waits;
  // The fetch and the send can both report a running exchange; one test for the two keeps the text
  // from appearing twice.
  if (o.still_running || o.unsent_reason == VXCK_STILL_RUNNING_TEXT) {
    waits.push_back(VXCK_STILL_RUNNING_TEXT);
  }
  if (o.unsent > 0) waits.push_back(unsent_text(o.unsent));
  if (o.waiting_notes + o.waiting_folders != 0) {
    waits.push_back(waiting_text(o.waiting_notes, o.waiting_folders));
  }
  if (waits.empty()) return {"ok", ""};
  std::string detail;
  for (const std::string& w : waits) {
    if (!detail.empty()) detail += "; ";
    detail += w;
  }
  return {"syncing", detail};
}

std::string read_only_detail(const std::string& reason) {
  return "This library is read-only: " + reason + ". Sync cannot bring changes into it.";
}

}  // namespace vexalune::shell
