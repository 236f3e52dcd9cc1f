#pragma once
// The cloud as the sync pass sees it.

#include <cstdint>
#include <string>
#include <vector>

#include "cloud_records.h"
#include "outcome.h"
#include "sync_records.h"

namespace vexalune::sync {

class Remote {
 public:
  virtual ~Remote() = default;
  virtual Failure upsert(const std::string& record_type, FieldMap fields) = 0;
  virtual Failure remove(const std::string& record_type, const std::string& record_name) = 0;
  virtual Outcome<FetchResult> fetch_changes(int64_t since) = 0;
  // The records under these record keys as the cloud holds them now.
  virtual Outcome<FetchResult> fetch_records(const std::vector<std::string>& keys) = 0;
};

}  // namespace vexalune::sync
