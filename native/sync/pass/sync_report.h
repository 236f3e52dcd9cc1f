#pragma once
// What one sync pass did.

#include <cstdint>
#include <string>
#include <vector>

namespace vexalune::sync {

struct SyncReport {
  std::vector<std::string> errors;  // in the order they arose
  std::uint64_t pushed = 0;
  std::uint64_t applied = 0;
  std::uint64_t deleted_here = 0;
  std::uint64_t deleted_in_icloud = 0;
};

}  // namespace vexalune::sync
