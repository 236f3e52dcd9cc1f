#include "vx/clock.h"

namespace vx {

int64_t millis_since_epoch(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

int64_t current_time_ms() {
  return millis_since_epoch(std::chrono::system_clock::now());
}

}  // namespace vx
