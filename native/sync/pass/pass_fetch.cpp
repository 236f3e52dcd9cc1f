#include "pass_fetch.h"

#include <algorithm>
#include <set>
#include <utility>

#include "sync_records.h"

namespace vexalune::sync {

namespace {

// Only a folder or an attachment can be what a waiting record waits for.
bool brings_parts(const FetchResult& fetched) {
  return std::any_of(fetched.records.begin(), fetched.records.end(), [](const WireRecord& r) {
    return r.record_type == kFolderType || r.record_type == kAttachmentType;
  });
}

}  // namespace

Outcome<FetchResult> fetch_for_pass(Remote& remote, const Shadow& shadow) {
  Outcome<FetchResult> fetched = remote.fetch_changes(shadow.token);
  if (!fetched.ok() || shadow.waiting.empty() || !brings_parts(fetched.value())) return fetched;
  std::vector<std::string> keys;
  keys.reserve(shadow.waiting.size());
  for (const auto& [key, remote_digest] : shadow.waiting) keys.push_back(key);
  Outcome<FetchResult> again = remote.fetch_records(keys);
  // Without them the answer is not applied at all: the token stays, and the
  // next pass receives the parts, and asks again.
  if (!again.ok()) return Outcome<FetchResult>::fail(again.error());
  FetchResult& answer = fetched.value();
  std::set<std::string> held;
  for (const WireRecord& r : answer.records) held.insert(record_key(r.record_type, r.record_name));
  for (WireRecord& r : again.value().records) {
    if (!held.contains(record_key(r.record_type, r.record_name))) {
      answer.records.push_back(std::move(r));
    }
  }
  // In the order the bridge answers in: by record name.
  std::stable_sort(
      answer.records.begin(), answer.records.end(),
      [](const WireRecord& a, const WireRecord& b) { return a.record_name < b.record_name; });
  answer.recalled = std::move(keys);
  return fetched;
}

}  // namespace vexalune::sync
