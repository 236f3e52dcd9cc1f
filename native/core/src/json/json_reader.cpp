#include <exception>
#include <set>
#include <string>
#include <vector>

#include "json/json_cursor.h"
#include "json/json_fault.h"
#include "vx/json.h"

namespace vx {

namespace {

using detail::JsonExpecting;

// Follows the library's parse through its SAX events: builds the value (or
// only follows, or looks for a key named twice in one object), stops past
// kMaxJsonDepth, and keeps what the parser waits for next so that a fault is
// described in the reader's own words.
class Reader final : public nlohmann::json_sax<Json> {
 public:
  enum class Mode { kCheck, kBuild, kFindDuplicateKey };

  Reader(std::string_view text, Mode mode, std::size_t max_depth = kMaxJsonDepth)
      : text_(text), mode_(mode), max_depth_(max_depth) {}

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(v); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(v); }
  bool string(string_t& v) override { return scalar(std::move(v)); }
  bool binary(binary_t& v) override { return scalar(std::move(v)); }
  bool start_object(std::size_t) override { return open(Json::value_t::object); }
  bool start_array(std::size_t) override { return open(Json::value_t::array); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& k) override {
    Level& level = levels_.back();
    if (mode_ == Mode::kFindDuplicateKey && !level.keys.insert(k).second) {
      duplicate_key_ = true;
      return false;
    }
    if (mode_ == Mode::kBuild) level.key = std::move(k);
    level.phase = JsonExpecting::kColon;
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token,
                   const Json::exception&) override {
    error_ = detail::describe_json_fault(text_, expecting(), position, last_token);
    return false;
  }

  // The failure of a parse that stopped, none when it did not.
  std::optional<JsonParseError> failure(bool parsed) const {
    if (parsed || duplicate_key_) return std::nullopt;
    if (too_deep_) return detail::too_deep_error(text_, max_depth_);
    return error_;
  }
  bool duplicate_key() const { return duplicate_key_; }
  Json& root() { return root_; }

 private:
  struct Level {
    bool array;
    Json* value;  // the array or object being built; null when not building
    JsonExpecting phase;
    std::string key;             // the key of the member to come, when building
    std::set<std::string> keys;  // the keys so far, when looking for a repeated one
  };

  JsonExpecting expecting() const {
    if (levels_.empty()) return done_ ? JsonExpecting::kEnd : JsonExpecting::kValue;
    return levels_.back().phase;
  }

  // Puts a value where the events so far place it: the whole value, the next
  // element, or the member under the last key (the last of repeated keys
  // wins). The address stays valid while the value is open.
  Json* place(Json&& v) {
    if (levels_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Level& level = levels_.back();
    if (level.array) {
      Json::array_t& elements = level.value->get_ref<Json::array_t&>();
      elements.push_back(std::move(v));
      return &elements.back();
    }
    Json::object_t& members = level.value->get_ref<Json::object_t&>();
    return &members.insert_or_assign(std::move(level.key), std::move(v)).first->second;
  }

  // A value is complete: what comes next depends on where it stands.
  void completed() {
    if (levels_.empty()) {
      done_ = true;
    } else {
      Level& level = levels_.back();
      level.phase = level.array ? JsonExpecting::kArrayNext : JsonExpecting::kObjectNext;
    }
  }

  template <class V>
  bool scalar(V&& v) {
    if (mode_ == Mode::kBuild) place(Json(std::forward<V>(v)));
    completed();
    return true;
  }

  bool open(Json::value_t type) {
    if (levels_.size() >= max_depth_) {
      too_deep_ = true;
      return false;
    }
    Json* value = mode_ == Mode::kBuild ? place(Json(type)) : nullptr;
    bool array = type == Json::value_t::array;
    levels_.push_back(
        Level{array, value, array ? JsonExpecting::kValue : JsonExpecting::kKey, {}, {}});
    return true;
  }

  bool close() {
    levels_.pop_back();
    completed();
    return true;
  }

  std::string_view text_;
  Mode mode_;
  std::size_t max_depth_;
  Json root_;
  std::vector<Level> levels_;
  bool done_ = false;
  bool too_deep_ = false;
  bool duplicate_key_ = false;
  std::optional<JsonParseError> error_;
};

// The library's own reading of the text through `reader`; its failure, if any.
std::optional<JsonParseError> library_parse(std::string_view text, Reader& reader) {
  std::optional<JsonParseError> failed;
  try {
    failed = reader.failure(Json::sax_parse(text.begin(), text.end(), &reader));
  } catch (const std::exception& ex) {
    // Only a failed allocation gets here.
    return detail::json_error(ex.what(), 1, 0);
  }
  // A read that succeeded stopped at the first NUL: inside the value it would
  // have failed, so the NUL stands after the value and the text is not JSON.
  if (!failed && !reader.duplicate_key()) {
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
      return detail::nul_after_value_error(text, nul);
    }
  }
  return failed;
}

}  // namespace

std::optional<JsonParseError> check_json(std::string_view text, std::size_t max_depth) {
  if (detail::JsonCursor(text, max_depth).read_whole<false>(nullptr)) return std::nullopt;
  Reader reader(text, Reader::Mode::kCheck, max_depth);
  return library_parse(text, reader);
}

bool has_duplicate_keys(std::string_view text) {
  Reader reader(text, Reader::Mode::kFindDuplicateKey);
  library_parse(text, reader);
  return reader.duplicate_key();
}

JsonParse parse_json(std::string_view text, std::size_t max_depth) {
  try {
    Json quick;
    if (detail::JsonCursor(text, max_depth).read_whole<true>(&quick)) return quick;
  } catch (const std::exception& ex) {
    return detail::json_error(ex.what(), 1, 0);
  }
  Reader reader(text, Reader::Mode::kBuild, max_depth);
  if (std::optional<JsonParseError> e = library_parse(text, reader)) return std::move(*e);
  return std::move(reader.root());
}

Result<Json> parse_json_value(std::string_view text) {
  JsonParse parsed = parse_json(text);
  if (auto* err = std::get_if<JsonParseError>(&parsed)) return NativeError::from_json(err->message);
  return std::get<Json>(std::move(parsed));
}

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string dump_compact(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::optional<std::string_view> member_text(std::string_view object, std::string_view key,
                                            std::size_t max_depth) {
  detail::JsonCursor cursor(object, max_depth);
  cursor.skip_ws();
  if (!cursor.peek('{')) return std::nullopt;
  std::string name;
  std::optional<std::string_view> found;
  bool read = cursor.object<true>(&name, [&] {
    const char* start = cursor.position();
    if (!cursor.value<false>(nullptr)) return false;
    if (name == key) {
      found = std::string_view(start, static_cast<std::size_t>(cursor.position() - start));
    }
    return true;
  });
  cursor.skip_ws();
  if (!read || !cursor.at_end()) return std::nullopt;
  return found;
}

}  // namespace vx
