#pragma once
// How the C interface hands text to its caller, for the bridge and for the
// fakes that stand in for it: a copy the caller frees with
// vxck_free_string, or as much as fits into the caller's buffer.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vxck {

// A NUL-ended copy on the C heap; nullptr when no memory is left.
inline char* strdup_c(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// `text` cut to `capacity - 1` bytes and NUL-ended in `buffer`; nothing
// when there is no buffer.
inline void copy_into(const std::string& text, char* buffer, std::ptrdiff_t capacity) {
  if (buffer == nullptr || capacity <= 0) return;
  std::size_t n = std::min(static_cast<std::size_t>(capacity - 1), text.size());
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace vxck
