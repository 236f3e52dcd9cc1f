#pragma once
// A list of note summaries in the compact form the page asks for instead of
// one JSON object per row: the rows' strings in one JSON string, cut by
// their lengths, and the numbers as small integers, so that the page's parse
// makes a handful of values instead of four strings per row.
//
//   {"folders":[<distinct folder ids>],"folder":[<index into folders>, ...],
//    "lengths":[<id>,<title>,<preview>, ...],   // UTF-16 code units
//    "text":"<id><title><preview>...",
//    "times":[<updated hi>,<lo>,<created hi>,<lo>, ...],
//    "revision":[...],
//    "archived":[<row>,<hi>,<lo>, ...],"trashed":[<row>,<hi>,<lo>, ...]}
//
// A time is hi * 1000000 + lo with 0 <= lo < 1000000, both small enough to
// be read as integers; a time beyond 2^53 in magnitude is hi whole, lo -1.
// Rows without an archive or trash time are absent from those lists.

#include <string>
#include <vector>

#include "vx/records.h"

namespace vexalune::shell {

// The value of the call's "reply" argument that asks for this form.
inline constexpr const char* kSummaryColumnsReply = "summary-columns";

std::string summary_columns_text(const std::vector<vx::NoteSummary>& rows);

}  // namespace vexalune::shell
