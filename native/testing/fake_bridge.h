#pragma once
// A fake of the cloud bridge behind the vxck_ functions, for the sync
// engine's tests and benchmarks: an in-memory mirror with a change token, and
// switches for the bridge's failures. One per process, like the bridge.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vexalune::sync::testing {

struct FakeBridge {
  struct Entry {
    std::string fields_json;
    int64_t changed_at = 0;  // token of the last change
  };

  std::mutex mutex;
  // What vxck_init answers, and the error text it sets.
  int32_t init_rc = 0;
  std::string init_error;
  // What vxck_account_status answers.
  std::string account_word = "ready";
  std::string account_note;
  int32_t account_rc = 0;
  // The mirror: (type, name) -> fields, and tombstones of deletions.
  std::map<std::pair<std::string, std::string>, Entry> records;
  std::map<std::pair<std::string, std::string>, int64_t> tombstones;
  int64_t token = 0;
  std::string last_error;
  // The next this-many fetches fail with rc 2 and this text.
  int failing_fetches = 0;
  std::string fetch_error = "CloudKit refresh timed out after 30 s";
  // The next fetch answers this text instead of the mirror's (once); with
  // answer_null it hands out no text at all.
  std::optional<std::string> next_answer;
  bool answer_null = false;
  // Upserts of this type (or of every type when "*") fail with rc 1.
  std::string reject_type;
  std::string reject_error = "local save: disk full";
  // What vxck_record_problems answers.
  std::string record_problems;
  // vxck_send_now calls, and the callback vxck_watch_changes was given.
  int send_now_calls = 0;
  // What vxck_send_wait answers: the changes left unsent and the reason,
  // and how often it was called.
  int64_t unsent = 0;
  std::string unsent_reason;
  int send_wait_calls = 0;
  // vxck_fetch_records_json calls, and the keys they asked for.
  std::vector<std::vector<std::string>> record_fetches;
  void (*on_change)(void*) = nullptr;
  void* on_change_context = nullptr;
  // When set, vxck_flush fails with this text.
  std::optional<std::string> flush_error;
  // Calls seen.
  int init_calls = 0;
  int shutdown_calls = 0;
  int fetch_calls = 0;
  int account_calls = 0;
  int flush_calls = 0;
  std::vector<std::pair<std::string, std::string>> upserts;  // type, fields JSON
  std::vector<std::pair<std::string, std::string>> deletes;  // type, name
  // Set by vxck_interrupt.
  bool interrupted = false;
  std::condition_variable interrupt_cv;
  // Called inside either fetch before it answers (unlocked).
  std::function<void()> on_fetch;
  // Called inside vxck_upsert_record_json before it stores (unlocked).
  std::function<void()> on_upsert;

  // Back to the state of a fresh process.
  void reset();
  // Waits up to `limit` for vxck_interrupt, as the bridge waits for a
  // server that does not answer; whether it came.
  bool wait_for_interrupt(std::chrono::milliseconds limit);
  // A change made on another machine.
  void put_remote(const std::string& type, const std::string& name, const std::string& fields);
  void delete_remote(const std::string& type, const std::string& name);
  // The fields last stored for a record, if any.
  std::optional<std::string> fields_of(const std::string& type, const std::string& name);
  std::vector<std::pair<std::string, std::string>> take_upserts();
};

FakeBridge& fake_bridge();

}  // namespace vexalune::sync::testing
