#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::utf8 {

bool is_valid(std::string_view text);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string lossy(std::string_view text);

// Decodes the scalar value at `i` of valid UTF-8 and advances `i` past it.
char32_t next(std::string_view text, std::size_t& i);

// The Unicode White_Space set: U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// The text without leading and trailing white space.
std::string_view trim(std::string_view text);

// Splits at runs of white space and joins the non-empty pieces with one space.
std::string collapse_white_space(std::string_view text);

// Number of Unicode scalar values.
std::size_t scalar_count(std::string_view text);

}  // namespace vx::utf8
