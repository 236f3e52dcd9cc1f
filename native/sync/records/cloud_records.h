#pragma once
// What the cloud bridge answers: the account status and a fetch's records
// and deletions.

#include <cstdint>
#include <string>
#include <vector>

#include "vx/json.h"

namespace vexalune::sync {

struct AccountStatus {
  std::string status;  // "ready" only when the bridge said exactly that
  std::string note;
};

struct WireRecord {
  std::string record_type;
  std::string record_name;  // the row id
  vx::Json fields;          // the field map as pushed
};

struct RecordRef {
  std::string record_type;
  std::string record_name;
};

struct FetchResult {
  std::vector<WireRecord> records;
  std::vector<RecordRef> deleted_ids;
  int64_t next_token = 0;
  // The record keys of waiting records asked for again with the answer.
  std::vector<std::string> recalled;
};

}  // namespace vexalune::sync
