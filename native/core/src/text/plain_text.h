#pragma once

#include <string>
#include <string_view>

#include "vx/json.h"

namespace vx {

// The plain text of a document: one line per block with text, white space
// collapsed, empty lines dropped. Accepts any JSON value and never fails.
std::string derive_plain_text(const Json& content);

// One line of at most 160 characters made from stored plain text; longer text
// ends in "…" after 159 characters.
std::string preview(std::string_view plain_text);

}  // namespace vx
