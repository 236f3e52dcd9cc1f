#pragma once
// A list of note summaries in the compact form the page asks for instead of
// one JSON object per row: bytes the page reads through typed arrays, so
// that no JSON is written or parsed and the rows' strings come from one
// decoded text.
//
//   magic     8 bytes  "\0VXSUMS\x01" (a first byte no JSON text has)
//   rows      uint32, folders uint32, text bytes uint32, then 4 zero bytes
//   float64   updated[rows], created[rows], revision[rows],
//             archived[rows], trashed[rows]   (NaN: none)
//   uint32    folder[rows] (index into the folder ids),
//             lengths[rows * 3] (id, title, preview in UTF-16 code units),
//             folder id lengths[folders]
//   UTF-8     every row's id, title and preview, then the folder ids
//
// Numbers are in the machine's byte order, the page being on the same
// machine. A time or revision beyond 2^53 arrives rounded, as a JSON
// number would.

#include <string>
#include <vector>

#include "vx/records.h"

namespace vexalune::shell {

// The value of the call's "reply" argument that asks for this form.
inline constexpr const char* kSummaryColumnsReply = "summary-columns";

inline constexpr char kSummaryColumnsMagic[8] = {'\0', 'V', 'X', 'S', 'U', 'M', 'S', '\x01'};

std::string summary_columns_bytes(const std::vector<vx::NoteSummary>& rows);

}  // namespace vexalune::shell
