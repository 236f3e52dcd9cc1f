#pragma once

// Whether a note row belongs to a query's list: its search text, then its
// scope. The listing and the answer of a save that names the lists holding
// its note both decide by it.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/store_internal.h"
#include "vx/records.h"

namespace vx::detail {

class ListFilter {
 public:
  ListFilter(const NoteQuery& query, const std::vector<Folder>& folders);

  // The lower-cased, trimmed search text; none when the query does not search.
  const std::optional<std::string>& needle() const { return needle_; }
  bool passes(const NoteRowView& n);

 private:
  NoteScopeKind kind_;
  std::optional<std::string> needle_;
  bool widened_;
  std::optional<std::string> inbox_id_;
  std::set<std::string, std::less<>> scope_ids_;
  std::string haystack_;  // reused from row to row
};

// The note's row as the list shows it, written into `c` in place.
void write_summary(const NoteRowView& n, NoteSummary& c);

}  // namespace vx::detail
