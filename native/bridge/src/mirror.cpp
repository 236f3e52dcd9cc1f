#include "mirror.h"

#include <span>

#include "vx/base64.h"
#include "vx/json.h"

namespace vx::bridge {

std::string encode_mirror(const Mirror& mirror) {
  Json records = Json::object();
  for (const auto& [key, record] : mirror.records) records[key] = stored_record_to_json(record);
  Json deleted = Json::object();
  for (const auto& [key, token] : mirror.deleted) deleted[key] = token;
  Json out = {
      {"records", std::move(records)}, {"deleted", std::move(deleted)}, {"token", mirror.token}};
  if (mirror.state) out["state"] = *mirror.state;
  if (mirror.database_token) {
    out["zoneToken"] = base64_encode(std::span<const uint8_t>(*mirror.database_token));
  }
  return dump_compact(out);
}

std::optional<Mirror> decode_mirror(std::string_view text) {
  JsonParse parsed = parse_json(text);
  const Json* value = std::get_if<Json>(&parsed);
  if (value == nullptr || !value->is_object()) return std::nullopt;
  auto records = value->find("records");
  auto deleted = value->find("deleted");
  auto token = value->find("token");
  if (records == value->end() || !records->is_object() || deleted == value->end() ||
      !deleted->is_object() || token == value->end() || !token->is_number_integer()) {
    return std::nullopt;
  }
  Mirror mirror;
  for (auto it = records->begin(); it != records->end(); ++it) {
    auto record = stored_record_from_json(it.value());
    if (!record) return std::nullopt;
    record->changed_at = token->get<int64_t>();
    mirror.records.emplace(it.key(), std::move(*record));
  }
  for (auto it = deleted->begin(); it != deleted->end(); ++it) {
    if (!it.value().is_number_integer()) return std::nullopt;
    mirror.deleted.emplace(it.key(), it.value().get<int64_t>());
  }
  mirror.token = token->get<int64_t>();
  auto state = value->find("state");
  if (state != value->end()) {
    if (!state->is_string()) return std::nullopt;
    mirror.state = state->get<std::string>();
  }
  auto database_token = value->find("zoneToken");
  if (database_token != value->end()) {
    mirror.database_token = bytes_from_base64(*database_token);
    if (!mirror.database_token) return std::nullopt;
  }
  return mirror;
}

}  // namespace vx::bridge
