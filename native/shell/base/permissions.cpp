/*
 * Decides whether a window label may run an operation. An entry applies only when it lists the
 * operation by exact name and one of its patterns matches the whole label.
 */
#include "permissions.h"

#include <algorithm>

namespace vexalune::shell {

bool label_matches(std::string_view pattern, std::string_view label) {
  // Iterative glob match with backtracking to the last star.
  size_t p = 0, l = 0, star = std::string_view::npos, mark = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries from there. For "*-1" against
      // "a-2-1", the "-" at 1 matches but "2" is not "1", so the star grows until the "-" at 3
      // fits.
      p = star + 1;
      l = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over means the label ended too soon.
  return p == pattern.size();
}

namespace {

bool entry_names(const PermissionEntry& entry, std::string_view label, std::string_view op) {
  bool op_listed =
      std::find(entry.operations.begin(), entry.operations.end(), op) != entry.operations.end();
  if (!op_listed) return false;
  return std::any_of(entry.window_patterns.begin(), entry.window_patterns.end(),
                     [&](const std::string& p) { return label_matches(p, label); });
}

}  // namespace

bool is_operation_allowed(const PermissionTables& tables, std::string_view label,
                          std::string_view operation) {
  for (const auto& d : tables.denials) {
    if (entry_names(d, label, operation)) return false;
  }
  for (const auto& g : tables.grants) {
    if (entry_names(g, label, operation)) return true;
  }
  return false;
}

}  // namespace vexalune::shell
