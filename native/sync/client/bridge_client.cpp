/*
 * Wraps the bridge's C calls so that callers see owned, valid UTF-8 strings and Failure or Outcome
 * values. Outgoing texts are checked for NUL before they cross as C strings; returned texts are
 * copied and freed at once. A nonzero return code is turned into a message that starts with the
 * call's name, and still_running and unconfigured recognise special cases by that message. The
 * bridge runs from a successful open() until the object is destroyed.
 */
#include "bridge_client.h"

#include <cstdlib>
#include <cstring>

#include "sync_records.h"
#include "vx/utf8.h"
#include "vxck.h"
#include "wire_fetch.h"

namespace vexalune::sync {

namespace {

std::string clean_utf8(std::string_view raw) {
  return vx::utf8::lossy(raw);
}

// Copies and frees a text allocated by the bridge; null gives "".
std::string take_text(char* p) {
  if (p == nullptr) return "";
  std::string s = clean_utf8(p);
  // Freed only after the copy, which reads from this memory.
  std::free(p);
  return s;
}

std::string last_error() {
  return take_text(vxck_last_error());
}

// Gives "vxck_flush: disk full" when the bridge left a text, and "vxck_flush failed (3)" when it
// left none. still_running and unconfigured match the first form, so its wording must stay in step
// with theirs.
std::string failed_text(const char* what, int32_t rc) {
  std::string text = last_error();
  if (!text.empty()) return std::string(what) + ": " + text;
  return std::string(what) + " failed (" + std::to_string(rc) + ")";
}

// The bridge's last error is fetched only for a nonzero code, so an earlier call's text cannot
// turn a success into a failure.
Failure err_or(int32_t rc, const char* what) {
  if (rc == 0) return std::nullopt;
  return failed_text(what, rc);
}

bool supported_type(const std::string& type) {
  return type == kFolderType || type == kNoteType || type == kAttachmentType;
}

// A text with a NUL inside would end there once passed as c_str(), and the bridge would act on a
// shortened name or document.
bool holds_nul(const std::string& s) {
  return s.find('\0') != std::string::npos;
}

}  // namespace

Outcome<std::unique_ptr<BridgeClient>> BridgeClient::open(const std::filesystem::path& dir) {
  using R = Outcome<std::unique_ptr<BridgeClient>>;
  std::string path = clean_utf8(dir.native());
  if (std::size_t at = path.find('\0'); at != std::string::npos) {
    return R::fail("path contains NUL: nul byte found at position " + std::to_string(at));
  }
  // When the start fails no BridgeClient is created, so the shutdown in the destructor does not
  // run for it.
  if (Failure e = err_or(vxck_init(path.c_str()), "vxck_init")) return R::fail(*e);
  return std::unique_ptr<BridgeClient>(new BridgeClient());
}

// The members are destroyed after this body, so the function held by on_change_ still exists while
// the bridge shuts down.
BridgeClient::~BridgeClient() {
  vxck_shutdown();
}

AccountStatus BridgeClient::account_status() {
  char status[64] = {};
  char note[512] = {};
  int32_t rc = vxck_account_status(status, sizeof status, note, sizeof note);
  // strnlen keeps the reading inside the buffer even when the bridge fills it without a closing
  // NUL.
  std::string word = clean_utf8(std::string_view(status, strnlen(status, sizeof status)));
  std::string text = clean_utf8(std::string_view(note, strnlen(note, sizeof note)));
  AccountStatus a;
  // A nonzero code gives "restricted" even if a status word was written; the note is kept either
  // way, since it may explain the failure.
  a.status = (rc == 0 && !word.empty()) ? word : "restricted";
  a.note = text.empty() ? kBackendNote : text;
  return a;
}

Failure BridgeClient::upsert(const std::string& record_type, FieldMap fields) {
  if (!supported_type(record_type)) return "unsupported recordType: " + record_type;
  if (holds_nul(record_type)) return "recordType NUL";
  std::string json = canonical_text(fields);
  // The fields are dropped once their text exists, so both copies are not held during the bridge
  // call.
  fields = FieldMap();
  if (holds_nul(json)) return "json NUL";
  return err_or(vxck_upsert_record_json(record_type.c_str(), json.c_str()),
                "vxck_upsert_record_json");
}

Failure BridgeClient::flush() {
  return err_or(vxck_flush(), "vxck_flush");
}

void BridgeClient::send_now() {
  vxck_send_now();
}

BridgeClient::Unsent BridgeClient::send_wait(int64_t timeout_ms) {
  // Starts as null so that a bridge that sets no reason yields "".
  char* reason = nullptr;
  int64_t count = vxck_send_wait(timeout_ms, &reason);
  return {count, take_text(reason)};
}

void BridgeClient::watch_changes(std::function<void()> on_change) {
  auto callback = std::make_unique<std::function<void()>>(std::move(on_change));
  vxck_watch_changes([](void* context) { (*static_cast<std::function<void()>*>(context))(); },
                     callback.get());
  // Ownership moves here after the registration, so a function from an earlier call stays alive
  // until the bridge has been given the new one.
  on_change_ = std::move(callback);
}

std::string BridgeClient::record_problems() {
  return take_text(vxck_record_problems());
}

Failure BridgeClient::remove(const std::string& record_type, const std::string& record_name) {
  if (!supported_type(record_type)) return "unsupported recordType: " + record_type;
  if (holds_nul(record_type)) return "recordType NUL";
  if (holds_nul(record_name)) return "recordName NUL";
  return err_or(vxck_delete_record(record_type.c_str(), record_name.c_str()), "vxck_delete_record");
}

// Matches the whole message exactly as fetch_changes builds it. Failures of fetch_records carry
// another call name and so do not match.
bool BridgeClient::still_running(const std::string& fetch_error) {
  return fetch_error == std::string("vxck_fetch_changed_json: ") + VXCK_STILL_RUNNING_TEXT;
}

// Compares only the beginning, so the bridge may add details after it.
bool BridgeClient::unconfigured(const std::string& open_error) {
  return open_error.starts_with("vxck_init: no sync server is configured");
}

Outcome<FetchResult> BridgeClient::fetch_changes(int64_t since) {
  char* out = nullptr;
  // Only what changed since the token: an idle cycle or one with a single
  // change costs that, not a reading of the whole mirror.
  int32_t rc = vxck_fetch_changed_json(since, &out);
  // Taken before the code is checked, so that a text returned along with a failure is freed too.
  std::string body = take_text(out);
  if (rc != 0) return Outcome<FetchResult>::fail(failed_text("vxck_fetch_changed_json", rc));
  Outcome<FetchResult> read = read_wire_fetch(body);
  if (!read.ok()) {
    return Outcome<FetchResult>::fail("cloudkit json: " + read.error() + "; body=" + body);
  }
  return read;
}

Outcome<FetchResult> BridgeClient::fetch_records(const std::vector<std::string>& keys) {
  vx::Json list = vx::Json::array();
  // Cleaned first because the JSON writer may refuse strings that are not valid UTF-8.
  for (const std::string& key : keys) list.push_back(clean_utf8(key));
  std::string json = vx::dump_compact(list);
  if (holds_nul(json)) return Outcome<FetchResult>::fail("record keys NUL");
  char* out = nullptr;
  int32_t rc = vxck_fetch_records_json(json.c_str(), &out);
  std::string body = take_text(out);
  if (rc != 0) return Outcome<FetchResult>::fail(failed_text("vxck_fetch_records_json", rc));
  Outcome<FetchResult> read = read_wire_fetch(body);
  if (!read.ok()) {
    return Outcome<FetchResult>::fail("vxck_fetch_records_json: " + read.error());
  }
  return read;
}

}  // namespace vexalune::sync
