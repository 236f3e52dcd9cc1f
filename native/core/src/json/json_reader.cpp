#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "json/json_cursor.h"
#include "vx/json.h"

namespace vx {

namespace {

constexpr std::string_view kTooDeep = "nesting deeper than 128 levels";

// Receives the library's parse events without building anything.
struct NullHandler {
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const std::string&) { return true; }
  bool string(std::string&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(std::string&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
};

// Stops at the first object that names a key twice.
struct DuplicateKeyFinder : NullHandler {
  std::vector<std::set<std::string>> objects;
  bool duplicate = false;

  bool start_object(std::size_t) {
    objects.emplace_back();
    return true;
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
    return true;
  }
};

// Hands the library's parse events on to `Inner` (its own DOM builder, or
// NullHandler to only check), counting the depth of open arrays and objects
// and stopping past the limit.
template <class Inner>
class DepthLimitedSax {
 public:
  explicit DepthLimitedSax(Inner& inner) : inner_(inner) {}

  bool null() { return inner_.null(); }
  bool boolean(bool v) { return inner_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return inner_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return inner_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const std::string& s) {
    return inner_.number_float(v, s);
  }
  bool string(std::string& v) { return inner_.string(v); }
  bool binary(Json::binary_t& v) { return inner_.binary(v); }
  bool start_object(std::size_t n) { return enter() && inner_.start_object(n); }
  bool key(std::string& k) { return inner_.key(k); }
  bool end_object() {
    --depth_;
    return inner_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && inner_.start_array(n); }
  bool end_array() {
    --depth_;
    return inner_.end_array();
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    error_text_ = ex.what();
    error_position_ = position;
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error_text() const { return error_text_; }
  std::size_t error_position() const { return error_position_; }

 private:
  bool enter() {
    if (++depth_ > kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    return true;
  }

  Inner& inner_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  std::string error_text_;
  std::size_t error_position_ = 0;
};

// Line and column of the bracket that first goes past the depth limit.
void locate_too_deep(std::string_view text, std::size_t& line, std::size_t& column) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  line = 1;
  column = 0;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
}

std::size_t number_after(std::string_view text, std::string_view label) {
  std::size_t at = text.find(label);
  if (at == std::string_view::npos) return 0;
  std::size_t n = 0;
  for (std::size_t i = at + label.size(); i < text.size() && text[i] >= '0' && text[i] <= '9';
       ++i) {
    n = n * 10 + static_cast<std::size_t>(text[i] - '0');
  }
  return n;
}

JsonParseError make_error(std::string reason, std::size_t line, std::size_t column) {
  JsonParseError e;
  e.message = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
              ": " + reason;
  e.reason = std::move(reason);
  e.line = line;
  e.column = column;
  return e;
}

// The library words most errors as "[json.exception.parse_error.101] parse
// error at line 1, column 5: syntax error ..."; keep its position and reason.
// Others ("number overflow parsing '1e400'") carry no position: it is worked
// out from the byte offset the library reported.
JsonParseError from_library_text(std::string what, std::string_view text, std::size_t position) {
  if (what.rfind("[json.exception.", 0) == 0) {
    std::size_t close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  constexpr std::string_view kAt = "parse error at line ";
  if (what.rfind(kAt, 0) == 0) {
    std::size_t line = number_after(what, "at line ");
    std::size_t column = number_after(what, ", column ");
    std::size_t colon = what.find(": ");
    std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
    return make_error(reason, line == 0 ? 1 : line, column);
  }
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return make_error(what, line, column);
}

// The library's own reading of the text, through `inner`; its failure, if any.
template <class Inner>
std::optional<JsonParseError> library_parse(std::string_view text, Inner& inner) {
  try {
    DepthLimitedSax<Inner> sax(inner);
    if (Json::sax_parse(text.begin(), text.end(), &sax)) return std::nullopt;
    if (sax.too_deep()) {
      std::size_t line = 0, column = 0;
      locate_too_deep(text, line, column);
      return make_error(std::string(kTooDeep), line, column);
    }
    return from_library_text(sax.error_text(), text, sax.error_position());
  } catch (const std::exception& ex) {
    return from_library_text(ex.what(), text, 0);
  }
}

}  // namespace

std::optional<JsonParseError> check_json(std::string_view text) {
  if (detail::JsonCursor(text).read_whole<false>(nullptr)) return std::nullopt;
  NullHandler handler;
  return library_parse(text, handler);
}

bool has_duplicate_keys(std::string_view text) {
  DuplicateKeyFinder finder;
  try {
    DepthLimitedSax<DuplicateKeyFinder> sax(finder);
    Json::sax_parse(text.begin(), text.end(), &sax);
  } catch (const std::exception&) {
    return false;
  }
  return finder.duplicate;
}

JsonParse parse_json(std::string_view text) {
  try {
    Json quick;
    if (detail::JsonCursor(text).read_whole<true>(&quick)) return quick;
    Json root;
    nlohmann::detail::json_sax_dom_parser<Json> dom(root, false);
    if (std::optional<JsonParseError> e = library_parse(text, dom)) return std::move(*e);
    return root;
  } catch (const std::exception& ex) {
    return from_library_text(ex.what(), text, 0);
  }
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

std::optional<std::string_view> member_text(std::string_view object, std::string_view key) {
  detail::JsonCursor cursor(object);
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
