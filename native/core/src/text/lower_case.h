#pragma once

#include <string>
#include <string_view>

namespace vx {

// Full Unicode lower-casing of valid UTF-8 (final sigma and the other
// context rules included), with no other normalisation.
std::string lower_case(std::string_view text);
// The same, into `out` (replacing its contents), reusing its storage.
void lower_case_into(std::string_view text, std::string& out);
// The same, appended to `out`.
void lower_case_append(std::string_view text, std::string& out);

}  // namespace vx
