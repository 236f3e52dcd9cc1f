#pragma once

#include <string>

namespace vx {

// A random UUID version 4, lower-case and hyphenated (36 characters).
std::string new_uuid_v4();

}  // namespace vx
