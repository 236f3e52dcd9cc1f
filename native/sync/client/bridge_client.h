#pragma once
// The sync engine's client of the cloud bridge's C interface (vxck_*): every
// call is made on the sync thread, every text copied, every allocation of
// the bridge freed with free().

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "cloud_records.h"
#include "outcome.h"
#include "remote.h"

namespace vexalune::sync {

// The started bridge; releasing it shuts the bridge down.
class BridgeClient : public Remote {
 public:
  // Starts the bridge in `dir`: "vxck_init: {bridge's text}" (or
  // "vxck_init failed ({rc})") when it does not start.
  static Outcome<std::unique_ptr<BridgeClient>> open(const std::filesystem::path& dir);

  BridgeClient(const BridgeClient&) = delete;
  BridgeClient& operator=(const BridgeClient&) = delete;
  ~BridgeClient() override;

  // Never fails: a bridge without a status word reads as "restricted".
  AccountStatus account_status();

  Failure upsert(const std::string& record_type, FieldMap fields) override;
  Failure remove(const std::string& record_type, const std::string& record_name) override;
  Outcome<FetchResult> fetch_changes(int64_t since) override;
  Outcome<FetchResult> fetch_records(const std::vector<std::string>& keys) override;
  // True for a fetch's failure that only says the bridge's exchange with the
  // server goes on in the background: sync is still under way.
  static bool still_running(const std::string& fetch_error);
  // True for a failure of open() that says no sync server is configured:
  // sync is off, not failing.
  static bool unconfigured(const std::string& open_error);
  // Makes the bridge write its mirror once for the upserts and deletions so
  // far: "vxck_flush: {bridge's text}" when it could not.
  Failure flush();
  // The records sync leaves aside for now, in the bridge's words; "" when none.
  std::string record_problems();
  // Lets the bridge send what the last pass queued, without waiting for the
  // next cycle's fetch.
  void send_now();
  // What is left after sending the queued changes and waiting at most
  // `timeout_ms` for it: how many wait to be sent, and why the send stopped.
  struct Unsent {
    int64_t count = 0;
    std::string reason;
  };
  Unsent send_wait(int64_t timeout_ms);
  // Calls `on_change` on the bridge's thread when another writer changed the
  // records, until the backend is released.
  void watch_changes(std::function<void()> on_change);

 private:
  BridgeClient() = default;
  std::unique_ptr<std::function<void()>> on_change_;
};

// Shown when the bridge gives no note with its account status.
inline constexpr const char* kBackendNote = "CKSyncEngine via the vxck_ bridge interface";

}  // namespace vexalune::sync
