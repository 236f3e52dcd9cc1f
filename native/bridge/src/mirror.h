#pragma once
// The bridge's mirror of the cloud records and its file
// "vexalune-cloudkit.json".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stored_record.h"

namespace vx::bridge {

inline constexpr const char* kMirrorFileName = "vexalune-cloudkit.json";

struct Mirror {
  std::map<std::string, StoredRecord> records;  // by key
  std::map<std::string, int64_t> deleted;       // tombstones: key to token
  int64_t token = 0;                            // the change counter
  std::optional<std::string> state;             // the sync engine's serialisation
  std::optional<std::vector<uint8_t>> database_token;
};

// The file's compact JSON text, handed to `out` piece by piece in order. Each
// record's text is kept beside the record (`StoredRecord::file_text`), so a
// write serialises only the records changed since the last one and copies
// the others' texts.
void write_mirror(const Mirror& mirror, const std::function<void(std::string_view)>& out);

// The same text in one string.
std::string encode_mirror(const Mirror& mirror);

// The mirror of a file's text; none when a required key is missing or a value
// is malformed.
std::optional<Mirror> decode_mirror(std::string_view text);

}  // namespace vx::bridge
