#pragma once
// ISO 8601 internet date-times, as the cloud keeps date fields.

#include <optional>
#include <string>
#include <string_view>

namespace vx::bridge {

// Milliseconds since 1970 of "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)",
// or none when the text is no such date-time.
std::optional<int64_t> parse_iso_date_time(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC.
std::string format_iso_date_time(int64_t millis);

}  // namespace vx::bridge
