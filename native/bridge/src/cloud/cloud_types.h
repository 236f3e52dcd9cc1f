#pragma once
// The values that travel between the bridge and its cloud database: record
// identities, records, pending changes and the failures the server reports.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "vx/json.h"

namespace vx::cloud {

// The failures of a server request that the bridge tells apart.
enum class CloudFault {
  ServerResponseBad,    // an answer that makes no sense
  NetworkFailure,       // the server could not be reached
  NotAuthenticated,     // credentials refused
  PermissionFailure,    // the user may not use the database
  UnknownItem,          // no record with this id on the server
  ServerRecordChanged,  // the server holds another revision
  ServerRejected,       // the server refused this record
  AssetFileNotFound,    // the asset file cannot be read
  ChangeTokenExpired,   // the token belongs to an earlier database
  DatabaseNotFound,     // the database does not exist
};

// A record's identity in the database: its type and its name.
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
  CloudFailure(CloudFault code, const std::string& description)
      : std::runtime_error(description), code_(code) {}
  CloudFault code() const { return code_; }

 private:
  CloudFault code_;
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
  CloudFault code = CloudFault::ServerRejected;
  std::string description;
  std::optional<CloudRecord> server_record;
};

}  // namespace vx::cloud
