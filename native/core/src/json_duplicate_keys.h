#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"

namespace vx {

// True when some object in the JSON text names a key twice. The JSON reader
// keeps the last of repeated keys; readers that must refuse them ask this
// first. Text that does not parse, or nests deeper than the reader accepts,
// gives false: the reader refuses it by itself.
inline bool has_duplicate_keys(std::string_view text) {
  struct KeyTracker {
    std::vector<std::set<std::string>> objects;
    std::size_t depth = 0;
    bool duplicate = false;

    bool enter() { return ++depth <= kMaxJsonDepth; }
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) {
      objects.emplace_back();
      return enter();
    }
    bool key(std::string& k) {
      if (!objects.back().insert(k).second) {
        duplicate = true;
        return false;
      }
      return true;
    }
    bool end_object() {
      objects.pop_back();
      --depth;
      return true;
    }
    bool start_array(std::size_t) { return enter(); }
    bool end_array() {
      --depth;
      return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
      return false;
    }
  } tracker;
  try {
    Json::sax_parse(text.begin(), text.end(), &tracker);
  } catch (const std::exception&) {
    return false;
  }
  return tracker.duplicate;
}

}  // namespace vx
