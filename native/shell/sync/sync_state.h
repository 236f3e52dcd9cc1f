#pragma once
// The sync thread's shared state: its status, and the sender of its wake-up
// channel. Registered by setup in its initial form.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vexalune::shell {

struct SyncStatus {
  std::string state;  // "off", "syncing", "ok", "error"; "" before the first cycle
  std::string detail;
  std::optional<std::int64_t> last_success_at;
  std::int64_t pushed = 0;
  std::int64_t applied = 0;
};

// {"state":…,"detail":…,"lastSuccessAt":…,"pushed":…,"applied":…}
std::string sync_status_json(const SyncStatus& status);

// A wake-up channel whose messages carry nothing. Wake-ups sent while the
// receiver is busy collapse into one.
class WakeChannel {
 public:
  enum class Wait { Woken, TimedOut, Closed };

  bool send();
  void close();
  // Waits up to `timeout_ms` for a wake-up and consumes it.
  Wait wait_for(std::int64_t timeout_ms);

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;
  bool closed_ = false;
};

// The sending end. Copies share one link; the channel closes when the last
// copy is gone, which ends the receiving thread at its next wait.
class WakeSender {
 public:
  explicit WakeSender(std::shared_ptr<WakeChannel> channel)
      : link_(std::make_shared<Link>(std::move(channel))) {}
  bool send() const { return link_->channel->send(); }

 private:
  struct Link {
    explicit Link(std::shared_ptr<WakeChannel> c) : channel(std::move(c)) {}
    ~Link() { channel->close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    std::shared_ptr<WakeChannel> channel;
  };
  std::shared_ptr<Link> link_;
};

struct SyncState {
  SyncState() = default;
  // Closes the channel and joins the sync thread, when sync_runtime::stop
  // has not already.
  ~SyncState();
  SyncState(const SyncState&) = delete;
  SyncState& operator=(const SyncState&) = delete;

  std::mutex status_mutex;
  SyncStatus status;
  std::mutex sender_mutex;
  std::optional<WakeSender> sender;
  // The sync thread, started by sync_runtime::start and joined by its stop.
  std::thread thread;
};

// Closes the channel: the thread ends at its next wait.
void close_sync_channel(SyncState& state);

// The operation of `vx_sync_now` and of the menu's Sync Now: one wake-up
// when a sender is present; a failed send is ignored.
void request_sync_now(SyncState& state);

// A copy of the current status, taken under its mutex.
SyncStatus current_sync_status(SyncState& state);

}  // namespace vexalune::shell
