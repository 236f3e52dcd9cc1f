#pragma once
// The mirror file's text as one JSON value of the library writes it: the
// reference that the bridge's piecewise writer must match byte for byte.

#include <span>
#include <string>

#include "mirror.h"
#include "vx/base64.h"
#include "vx/json.h"

namespace vx::bridge::testing {

inline std::string mirror_text_as_one_value(const Mirror& mirror) {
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

}  // namespace vx::bridge::testing
