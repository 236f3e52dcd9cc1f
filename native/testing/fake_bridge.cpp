/*
 * Implements the vxck_ functions over an in-memory mirror. A change, whether it comes from
 * put_remote, delete_remote, an upsert or a delete, takes the next token and stamps it on the
 * record or on its tombstone, and a fetch compares those stamps with the caller's `since`. The
 * functions lock the bridge's mutex for their work, but the on_fetch and on_upsert hooks run
 * outside it, so a hook may call back into the bridge. Tests set the switches and read the
 * counters on the same object, and call reset to start over.
 */
#include "fake_bridge.h"

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "vxck.h"
#include "vxck_strings.h"

namespace vexalune::sync::testing {

namespace {

using vxck::copy_into;
using vxck::strdup_c;

// The answer: every mirrored record when anything changed after `since`,
// sorted by name, and the deletions after it.
// With `changed_only`, the records that did not change after `since` stay out.
std::string answer(FakeBridge& b, int64_t since, bool changed_only) {
  // The comparison is strict: with `since` 3, a stamp of 3 is old and 4 is new. Passing back the
  // last nextToken therefore gives two empty lists until something changes.
  bool changed = false;
  for (const auto& [key, e] : b.records) changed = changed || e.changed_at > since;
  for (const auto& [key, t] : b.tombstones) changed = changed || t > since;
  nlohmann::ordered_json out;
  out["records"] = nlohmann::ordered_json::array();
  out["deletedIds"] = nlohmann::ordered_json::array();
  // Take records stamped 1 and 2. With `since` 1 the full answer holds both and the changed_only
  // one just the second; with `since` 2 either answer is empty.
  if (changed) {
    std::vector<std::pair<std::pair<std::string, std::string>, const FakeBridge::Entry*>> rows;
    for (const auto& [key, e] : b.records) {
      if (!changed_only || e.changed_at > since) rows.emplace_back(key, &e);
    }
    // The map yields rows by type, then name. A stable sort on the name alone keeps records of the
    // same name in type order, so the output is the same from run to run.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& c) { return a.first.second < c.first.second; });
    for (const auto& [key, e] : rows) {
      nlohmann::ordered_json r;
      r["recordType"] = key.first;
      r["recordName"] = key.second;
      r["fields"] = nlohmann::ordered_json::parse(e->fields_json);
      out["records"].push_back(std::move(r));
    }
    for (const auto& [key, t] : b.tombstones) {
      // Deletions are filtered by `since` in both modes, unlike the records.
      if (t <= since) continue;
      out["deletedIds"].push_back({{"recordType", key.first}, {"recordName", key.second}});
    }
  }
  out["nextToken"] = b.token;
  return out.dump();
}

}  // namespace

bool FakeBridge::wait_for_interrupt(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex);
  // The flag is tested before waiting, so an interrupt that came earlier ends the wait at once,
  // and it stays set until reset. The wait releases the mutex, which lets vxck_interrupt get in.
  return interrupt_cv.wait_for(lock, limit, [this] { return interrupted; });
}

// Fields are put back one by one because a struct holding a mutex cannot be assigned as a whole. A
// new field needs its line here, or its value leaks into the next test.
void FakeBridge::reset() {
  std::lock_guard lock(mutex);
  init_rc = 0;
  init_error.clear();
  account_word = "ready";
  account_note.clear();
  account_rc = 0;
  records.clear();
  tombstones.clear();
  token = 0;
  last_error.clear();
  failing_fetches = 0;
  fetch_error = "CloudKit refresh timed out after 30 s";
  reject_type.clear();
  reject_error = "local save: disk full";
  flush_error.reset();
  record_problems.clear();
  send_now_calls = 0;
  unsent = 0;
  unsent_reason.clear();
  send_wait_calls = 0;
  record_fetches.clear();
  on_change = nullptr;
  on_change_context = nullptr;
  init_calls = shutdown_calls = fetch_calls = account_calls = flush_calls = 0;
  upserts.clear();
  deletes.clear();
  on_fetch = nullptr;
  on_upsert = nullptr;
  next_answer.reset();
  answer_null = false;
  interrupted = false;
}

void FakeBridge::put_remote(const std::string& type, const std::string& name,
                            const std::string& fields) {
  std::lock_guard lock(mutex);
  records[{type, name}] = Entry{fields, ++token};
  // Storing drops the tombstone and deleting drops the record, so a key sits in one map at most
  // and a fetch does not report it as both present and deleted.
  tombstones.erase({type, name});
}

void FakeBridge::delete_remote(const std::string& type, const std::string& name) {
  std::lock_guard lock(mutex);
  records.erase({type, name});
  // A name that was never stored still gets a tombstone and uses up a token.
  tombstones[{type, name}] = ++token;
}

std::optional<std::string> FakeBridge::fields_of(const std::string& type, const std::string& name) {
  std::lock_guard lock(mutex);
  auto it = records.find({type, name});
  if (it == records.end()) return std::nullopt;
  return it->second.fields_json;
}

std::vector<std::pair<std::string, std::string>> FakeBridge::take_upserts() {
  std::lock_guard lock(mutex);
  return std::exchange(upserts, {});
}

FakeBridge& fake_bridge() {
  // Allocated once and not deleted, so a call made while the process exits still finds a live
  // object.
  static FakeBridge* bridge = new FakeBridge();
  return *bridge;
}

}  // namespace vexalune::sync::testing

using namespace vexalune::sync::testing;

extern "C" {

int32_t vxck_init(const char*) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  b.init_calls += 1;
  b.last_error = b.init_error;
  return b.init_rc;
}

void vxck_shutdown(void) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  b.shutdown_calls += 1;
}

void vxck_interrupt(void) {
  FakeBridge& b = fake_bridge();
  {
    std::lock_guard lock(b.mutex);
    b.interrupted = true;
  }
  b.interrupt_cv.notify_all();
}

char* vxck_last_error(void) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  return strdup_c(b.last_error);
}

void vxck_send_now(void) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  b.send_now_calls += 1;
}

int64_t vxck_send_wait(int64_t, char** out_reason) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  b.send_wait_calls += 1;
  // With nothing unsent, *out_reason is left as the caller set it.
  if (b.unsent != 0 && out_reason != nullptr) *out_reason = strdup_c(b.unsent_reason);
  return b.unsent;
}

int32_t vxck_fetch_records_json(const char* keys_json, char** out_json) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  nlohmann::json keys =
      nlohmann::json::parse(keys_json == nullptr ? "null" : keys_json, nullptr, false);
  if (!keys.is_array()) {
    b.last_error = "record keys must be a JSON array of texts";
    return 1;
  }
  std::vector<std::string> asked;
  nlohmann::ordered_json out;
  out["records"] = nlohmann::ordered_json::array();
  out["deletedIds"] = nlohmann::ordered_json::array();
  for (const auto& key : keys) {
    std::string text = key.get<std::string>();
    asked.push_back(text);
    std::size_t slash = text.find('/');
    // The key splits at its first slash: "note/a/b" is type "note" and name "a/b". Without a
    // slash, npos + 1 wraps to 0 and the lookup runs on the whole text twice; the next line then
    // skips the key whatever was found. Skipped keys still appear in record_fetches.
    auto it = b.records.find({text.substr(0, slash), text.substr(slash + 1)});
    if (slash == std::string::npos || it == b.records.end()) continue;
    nlohmann::ordered_json r;
    r["recordType"] = it->first.first;
    r["recordName"] = it->first.second;
    r["fields"] = nlohmann::ordered_json::parse(it->second.fields_json);
    out["records"].push_back(std::move(r));
  }
  out["nextToken"] = b.token;
  b.record_fetches.push_back(std::move(asked));
  if (out_json != nullptr) *out_json = strdup_c(out.dump());
  return 0;
}

void vxck_watch_changes(void (*on_change)(void* context), void* context) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  b.on_change = on_change;
  b.on_change_context = context;
}

char* vxck_record_problems(void) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  return strdup_c(b.record_problems);
}

int32_t vxck_account_status(char* status, ptrdiff_t status_cap, char* note, ptrdiff_t note_cap) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  b.account_calls += 1;
  copy_into(b.account_word, status, status_cap);
  copy_into(b.account_note, note, note_cap);
  return b.account_rc;
}

int32_t vxck_upsert_record_json(const char* type, const char* fields) {
  FakeBridge& b = fake_bridge();
  // The hook runs before the lock because the mutex is not recursive; put_remote called from it
  // would otherwise block.
  if (b.on_upsert) b.on_upsert();
  std::lock_guard lock(b.mutex);
  if (type == nullptr || fields == nullptr) {
    b.last_error = "missing args";
    return 1;
  }
  // A rejected upsert leaves the mirror, the token and the upserts list as they were.
  if (!b.reject_type.empty() && (b.reject_type == "*" || b.reject_type == type)) {
    b.last_error = b.reject_error;
    return 1;
  }
  b.upserts.emplace_back(type, fields);
  // The record's name is taken from the "id" field, which must be present and a text.
  std::string name = nlohmann::json::parse(fields).at("id").get<std::string>();
  b.records[{type, name}] = FakeBridge::Entry{fields, ++b.token};
  b.tombstones.erase({type, name});
  return 0;
}

int32_t vxck_delete_record(const char* type, const char* name) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  if (type == nullptr || name == nullptr) return 1;
  b.deletes.emplace_back(type, name);
  b.records.erase({type, name});
  b.tombstones[{type, name}] = ++b.token;
  return 0;
}

int32_t vxck_flush(void) {
  FakeBridge& b = fake_bridge();
  std::lock_guard lock(b.mutex);
  b.flush_calls += 1;
  // The error is not used up: each flush fails until flush_error is cleared.
  if (!b.flush_error) return 0;
  b.last_error = *b.flush_error;
  return 1;
}

int32_t vxck_fetch_all_json(const char*, char** out_json) {
  // Tokens are handed out from 1, so `since` 0 counts each stamped change as new.
  return vxck_fetch_changes_json(0, out_json);
}

}  // extern "C"

namespace {

int32_t fetch(int64_t since, char** out_json, bool changed_only) {
  FakeBridge& b = fake_bridge();
  std::function<void()> hook;
  {
    std::lock_guard lock(b.mutex);
    // Copied under the lock and called after its release, so the hook can change the mirror or sit
    // in wait_for_interrupt. The answer is built afterwards and includes what the hook changed.
    hook = b.on_fetch;
  }
  if (hook) hook();
  std::lock_guard lock(b.mutex);
  b.fetch_calls += 1;
  b.last_error.clear();
  std::string text =
      b.next_answer ? *std::exchange(b.next_answer, std::nullopt) : answer(b, since, changed_only);
  // With failing_fetches at 2, the next two fetches return 2 and the third returns 0. A failing
  // fetch still hands out its text and uses up next_answer.
  if (b.failing_fetches > 0) {
    b.failing_fetches -= 1;
    b.last_error = b.fetch_error;
  }
  // answer_null is used up only by a fetch that passes an out_json, since the null test comes
  // first.
  if (out_json != nullptr && !std::exchange(b.answer_null, false)) *out_json = strdup_c(text);
  return b.last_error.empty() ? 0 : 2;
}

}  // namespace

extern "C" {

int32_t vxck_fetch_changes_json(int64_t since, char** out_json) {
  return fetch(since, out_json, false);
}

int32_t vxck_fetch_changed_json(int64_t since, char** out_json) {
  return fetch(since, out_json, true);
}

}  // extern "C"
