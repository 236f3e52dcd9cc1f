#pragma once
// The values that travel between the bridge and its cloud database: record
// identities, records, pending changes and the failures the server reports.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "vx/json.h"

namespace vx::cloud {

// Error codes the bridge tells apart, in the numbering its callers know.
inline constexpr int kUnknownItem = 11;          // no record with this id on the server
inline constexpr int kServerRecordChanged = 14;  // the server holds another revision
inline constexpr int kServerRejected = 15;       // the server refused this record
inline constexpr int kAssetFileNotFound = 16;    // the asset file cannot be read
inline constexpr int kChangeTokenExpired = 21;   // the token belongs to an earlier zone
inline constexpr int kZoneNotFound = 26;         // the zone's database does not exist
inline constexpr int kNetworkFailure = 4;        // the server could not be reached
inline constexpr int kNotAuthenticated = 9;      // credentials refused
inline constexpr int kPermissionFailure = 10;    // the user may not use the database
inline constexpr int kServerResponseBad = 2;     // an answer that makes no sense

// A record's identity in the zone: its type and its name.
struct RecordID {
  std::string type;
  std::string name;
  bool operator==(const RecordID&) const = default;
};

// One record as the server holds it. `fields` is an object of strings and
// numbers; `asset_file` is the local file of the record's asset (the file to
// upload, or a downloaded copy); `rev` is the server's revision, the record's
// system fields, absent until the server has seen the record.
struct CloudRecord {
  RecordID id;
  Json fields = Json::object();
  std::optional<std::filesystem::path> asset_file;
  std::optional<std::string> rev;
};

// A failure of a server request, with its code and a readable description.
class CloudFailure : public std::runtime_error {
 public:
  CloudFailure(int code, const std::string& description)
      : std::runtime_error(description), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// One pending change of a record: save the mirror's content, or delete.
struct PendingRecordChange {
  enum class Kind { Save, Delete };
  Kind kind = Kind::Save;
  RecordID id;
  bool operator==(const PendingRecordChange&) const = default;
};

// A refused save, with the server's own record when it holds another revision.
struct FailedSave {
  CloudRecord record;
  int code = 0;
  std::string description;
  std::optional<CloudRecord> server_record;
};

}  // namespace vx::cloud
