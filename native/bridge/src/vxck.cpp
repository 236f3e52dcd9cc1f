// The bridge's C functions: each converts its arguments, calls one operation
// of the bridge store and converts the answer back.

#include "vxck.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bridge_store.h"
#include "vx/utf8.h"
#include "vxck_strings.h"

namespace {

using vx::bridge::BridgeStore;

std::string text_in(const char* text) {
  return text == nullptr ? std::string() : vx::utf8::lossy(text);
}

using vxck::copy_into;
using vxck::strdup_c;

int32_t fetch_result(const std::string& json, char** out_json) {
  if (out_json != nullptr) *out_json = strdup_c(json);
  return BridgeStore::shared().last_error().empty() ? VXCK_OK : VXCK_FETCH_ERROR;
}

}  // namespace

extern "C" {

int32_t vxck_init(const char* bridge_dir) {
  try {
    return BridgeStore::shared().start(text_in(bridge_dir));
  } catch (const std::exception& e) {
    BridgeStore::shared().set_error(std::string("create app support: ") + e.what());
    return VXCK_FAILED;
  }
}

void vxck_shutdown(void) {
  BridgeStore::shared().shutdown();
}

void vxck_interrupt(void) {
  BridgeStore::shared().interrupt();
}

char* vxck_last_error(void) {
  return strdup_c(BridgeStore::shared().last_error());
}

int32_t vxck_account_status(char* status, ptrdiff_t status_cap, char* note, ptrdiff_t note_cap) {
  auto [word, text] = BridgeStore::shared().account_status_sync();
  copy_into(word, status, status_cap);
  copy_into(text, note, note_cap);
  return VXCK_OK;
}

int32_t vxck_upsert_record_json(const char* record_type, const char* fields_json) {
  if (record_type == nullptr || fields_json == nullptr) {
    BridgeStore::shared().set_error("missing args");
    return VXCK_FAILED;
  }
  return BridgeStore::shared().upsert(text_in(record_type), text_in(fields_json));
}

int32_t vxck_delete_record(const char* record_type, const char* record_name) {
  if (record_type == nullptr || record_name == nullptr) return VXCK_FAILED;
  return BridgeStore::shared().remove(text_in(record_type), text_in(record_name));
}

int32_t vxck_flush(void) {
  try {
    return BridgeStore::shared().flush() ? VXCK_OK : VXCK_FAILED;
  } catch (const std::exception& e) {
    BridgeStore::shared().set_error(std::string("local save: ") + e.what());
    return VXCK_FAILED;
  }
}

int32_t vxck_fetch_all_json(const char* record_type_or_null, char** out_json) {
  std::optional<std::string> filter;
  if (record_type_or_null != nullptr && record_type_or_null[0] != '\0')
    filter = text_in(record_type_or_null);
  return fetch_result(BridgeStore::shared().fetch_json(filter, std::nullopt), out_json);
}

int32_t vxck_fetch_changes_json(int64_t since, char** out_json) {
  return fetch_result(BridgeStore::shared().fetch_json(std::nullopt, since), out_json);
}

int32_t vxck_fetch_changed_json(int64_t since, char** out_json) {
  return fetch_result(BridgeStore::shared().fetch_json(std::nullopt, since, true), out_json);
}

int32_t vxck_fetch_records_json(const char* keys_json, char** out_json) {
  try {
    vx::JsonParse parsed = vx::parse_json(text_in(keys_json));
    const vx::Json* keys = std::get_if<vx::Json>(&parsed);
    std::vector<std::string> wanted;
    bool valid = keys != nullptr && keys->is_array();
    for (std::size_t i = 0; valid && i < keys->size(); ++i) {
      valid = (*keys)[i].is_string();
      if (valid) wanted.push_back((*keys)[i].get<std::string>());
    }
    if (!valid) {
      BridgeStore::shared().set_error("record keys must be a JSON array of texts");
      return VXCK_FAILED;
    }
    std::string json = BridgeStore::shared().records_json(wanted);
    if (out_json != nullptr) *out_json = strdup_c(json);
    return VXCK_OK;
  } catch (const std::exception& e) {
    BridgeStore::shared().set_error(std::string("fetch records: ") + e.what());
    return VXCK_FAILED;
  }
}

int64_t vxck_send_wait(int64_t timeout_ms, char** out_reason) {
  try {
    auto [unsent, reason] = BridgeStore::shared().send_and_wait(
        std::chrono::milliseconds(std::max<int64_t>(0, timeout_ms)));
    if (unsent != 0 && out_reason != nullptr) *out_reason = strdup_c(reason);
    return unsent;
  } catch (const std::exception& e) {
    if (out_reason != nullptr) *out_reason = strdup_c(e.what());
    return 1;
  }
}

char* vxck_record_problems(void) {
  try {
    return strdup_c(BridgeStore::shared().record_problems_text());
  } catch (const std::exception&) {
    return strdup_c("");
  }
}

void vxck_send_now(void) {
  try {
    BridgeStore::shared().send_soon();
  } catch (const std::exception&) {
    // the next refresh sends
  }
}

void vxck_watch_changes(void (*on_change)(void* context), void* context) {
  try {
    if (on_change == nullptr) {
      BridgeStore::shared().stop_watching();
      return;
    }
    BridgeStore::shared().watch_changes([on_change, context] { on_change(context); });
  } catch (const std::exception&) {
    // without a watcher the cycle's schedule still holds
  }
}

}  // extern "C"
