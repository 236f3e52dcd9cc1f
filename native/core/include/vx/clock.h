#pragma once

#include <chrono>
#include <cstdint>

namespace vx {

// Milliseconds since the Unix epoch, sub-millisecond part truncated; a time
// before 1970 gives 0.
int64_t millis_since_epoch(std::chrono::system_clock::time_point t);

// The wall clock as the `now` of store writes.
int64_t current_time_ms();

}  // namespace vx
