#pragma once
// One record of the bridge's mirror, its JSON form in the mirror file, and
// its conversions to and from the cloud's record.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/cloud_types.h"
#include "vx/json.h"

namespace vx::bridge {

// The database's name and the record types the bridge accepts.
inline constexpr const char* kDatabaseName = "Vexalune";
bool is_sync_type(std::string_view type);

struct StoredRecord {
  std::string record_type;
  std::string record_name;
  Json fields = Json::object();  // always holds "id"
  std::optional<std::vector<uint8_t>> system_fields;
  double updated_at = 0;  // seconds since 2001-01-01 00:00:00 UTC
  // The mirror's change token when the record last changed; not in the file,
  // where a loaded record counts as changed at the file's token.
  int64_t changed_at = 0;

  // The record's text in the mirror file from the last write, with the
  // system fields and date it was made from: a server's answer changes those
  // two in place, while the rest of a record only changes with a new record,
  // which comes without a text. A write serialises only records whose text
  // is missing or was made from other values.
  struct FileText {
    std::string text;
    std::optional<std::vector<uint8_t>> system_fields;
    double updated_at = 0;
  };
  mutable std::shared_ptr<const FileText> file_text;

  // The mirror's key: type, "/", name.
  std::string key() const { return record_type + "/" + record_name; }
};

// Seconds since 2001-01-01 of the wall clock.
double reference_now();

// The date of a millisecond count since 1970 (a number that is no boolean),
// as seconds since 2001-01-01; none for anything else.
std::optional<double> row_updated_at(const Json* value);

// The stored form of a fetched record; none for a type outside the three.
std::optional<StoredRecord> stored_from_cloud(const cloud::CloudRecord& record);

// The cloud record to send.
cloud::CloudRecord cloud_from_stored(const StoredRecord& record);

// The system-field archive of a cloud record.
std::vector<uint8_t> system_fields_of(const cloud::CloudRecord& record);

// Copies an Attachment's asset into "ck-assets" under `bridge_dir` and
// points "assetPath" at the copy; the failure's description, or none.
std::optional<std::string> materialize_attachment_asset(StoredRecord& record,
                                                        const std::filesystem::path& bridge_dir);

// Copies a file so that the destination is the old file or the whole new one,
// with no temporary file left behind; the failure's description, or none.
std::optional<std::string> atomic_copy(const std::filesystem::path& source,
                                       const std::filesystem::path& destination);

// The bytes of a base64 text, or none for anything else.
std::optional<std::vector<uint8_t>> bytes_from_base64(const Json& value);

// The mirror file's form of a record, and back (none when a key is missing or
// of the wrong kind).
Json stored_record_to_json(const StoredRecord& record);
std::optional<StoredRecord> stored_record_from_json(const Json& value);

}  // namespace vx::bridge
