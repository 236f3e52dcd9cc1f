#pragma once
// What a finished cycle tells the user: "ok" only when nothing this machine
// knows of is left unsent, unapplied or waiting for a part; "syncing" with
// what it waits for; "error" with the reasons.

#include <cstdint>
#include <string>
#include <vector>

namespace vexalune::shell {

struct CycleOutcome {
  // The pass's errors and the cycle's own, in order.
  std::vector<std::string> errors;
  // The bridge's exchange goes on in the background past the fetch's wait.
  bool still_running = false;
  // Changes the bridge still has to send, and why its last send stopped.
  std::int64_t unsent = 0;
  std::string unsent_reason;
  // Records applied otherwise than received, waiting for what they name.
  std::size_t waiting_notes = 0;
  std::size_t waiting_folders = 0;
};

struct CycleStatus {
  std::string state;  // "ok", "syncing" or "error"
  std::string detail;
};

CycleStatus cycle_status(const CycleOutcome& outcome);

// The status detail while the library is read-only (`reason` as the store
// gives it): sync neither takes anything in nor says all is synced.
std::string read_only_detail(const std::string& reason);

}  // namespace vexalune::shell
