/*
 * Carries wake-ups to the sync thread and its status back to callers. The sender and the status
 * have separate mutexes, so a nudge never waits for a status read.
 */
#include "sync_state.h"

#include <chrono>
#include <nlohmann/json.hpp>

namespace vexalune::shell {

std::string sync_status_json(const SyncStatus& status) {
  nlohmann::ordered_json j;
  j["state"] = status.state;
  j["detail"] = status.detail;
  j["lastSuccessAt"] =
      status.last_success_at ? nlohmann::ordered_json(*status.last_success_at) : nullptr;
  j["pushed"] = status.pushed;
  j["applied"] = status.applied;
  // Invalid UTF-8 in the detail is replaced; the default handler would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool WakeChannel::send() {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    // A flag, not a count: it stays set while the receiver is busy, so its next wait returns at
    // once.
    pending_ = true;
  }
  cv_.notify_one();
  return true;
}

void WakeChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

WakeChannel::Wait WakeChannel::wait_for(std::int64_t timeout_ms) {
  std::unique_lock lock(mutex_);
  bool woken = cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                            [&] { return pending_ || closed_; });
  // Tested before closed_, so a wake-up sent before the close is still delivered and the following
  // wait returns Closed.
  if (pending_) {
    pending_ = false;
    return Wait::Woken;
  }
  if (closed_) return Wait::Closed;
  return woken ? Wait::Woken : Wait::TimedOut;
}

SyncState::~SyncState() {
  // Closing must precede the join, or the join could wait for a thread that goes on cycling.
  // Destroying a joinable std::thread would end the program.
  close_sync_channel(*this);
  if (thread.joinable()) thread.join();
}

void close_sync_channel(SyncState& state) {
  std::lock_guard lock(state.sender_mutex);
  state.sender.reset();
}

void request_sync_now(SyncState& state) {
  std::lock_guard lock(state.sender_mutex);
  if (state.sender) (void)state.sender->send();
}

SyncStatus current_sync_status(SyncState& state) {
  std::lock_guard lock(state.status_mutex);
  return state.status;
}

}  // namespace vexalune::shell
