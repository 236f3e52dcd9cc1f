#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx {

// A random UUID version 4, lower-case and hyphenated (36 characters).
std::string new_uuid_v4();

// `count` of them from one draw of random bytes, for callers that need many
// at once.
std::vector<std::string> new_uuids_v4(std::size_t count);

// 16 bytes written out as a UUID version 4, with its version and variant
// bits set: for ids drawn some other way than from fresh random bytes.
std::string format_uuid_v4(std::span<const uint8_t, 16> raw);

}  // namespace vx
