#pragma once
// Reading the bridge's fetch answer:
// {"records":[{"recordType","recordName","fields"}],"deletedIds":[...],"nextToken":N}

#include <string_view>

#include "cloud_records.h"
#include "outcome.h"

namespace vexalune::sync {

// The error is the reader's description of the fault.
Outcome<FetchResult> read_wire_fetch(std::string_view text);

}  // namespace vexalune::sync
