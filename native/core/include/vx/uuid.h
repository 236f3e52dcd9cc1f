#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vx {

// A random UUID version 4, lower-case and hyphenated (36 characters).
std::string new_uuid_v4();

// `count` of them from one draw of random bytes, for callers that need many
// at once.
std::vector<std::string> new_uuids_v4(std::size_t count);

}  // namespace vx
