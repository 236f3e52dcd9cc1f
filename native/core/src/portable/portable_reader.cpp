// Reads a portable library straight from its text. The whole document is
// never built: only each note's content becomes a value (or, deferred, is
// only checked and kept as text), and every other field is read into its
// record as the text goes by. Any input this reader is not sure of (a syntax
// fault, a missing or mistyped field, the array form of a record, a number or
// escape it leaves to the JSON library) goes the ordinary way instead,
// parse_json and then read_portable_library, so the value and every failure
// text are exactly theirs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_cursor.h"
#include "portable/library_text.h"
#include "vx/record_fields.h"
#include "vx/records.h"

namespace vx {

namespace {

class LibraryReader {
 public:
  // With `contents`, each note's content is checked and its text kept there
  // instead of being built.
  LibraryReader(std::string_view text, std::vector<std::string_view>* contents,
                std::size_t max_depth = kMaxJsonDepth + kLibraryNesting)
      : c_(text, max_depth), contents_(contents) {}

  bool read(PortableLibrary& lib) {
    c_.skip_ws();
    if (!library(lib)) return false;
    c_.skip_ws();
    return c_.at_end();
  }

  // One record that is the whole text; a note's content is left as text
  // (content_text()) when the reader was given `contents`.
  template <HasFields R>
  bool read_one(R& out) {
    c_.skip_ws();
    if (!record(out)) return false;
    c_.skip_ws();
    return c_.at_end();
  }
  std::string_view content_text() const { return content_; }

 private:
  // Reads an object, handing each key to `member`, which reads the value
  // (or skips it) and answers false to give up. `required` holds one bit per
  // required field; `member` clears the bit of a field it has read.
  template <class F>
  bool object(uint32_t required, F&& member) {
    return c_.object<true>(&key_, [&] { return member(std::string_view(key_), required); }) &&
           required == 0;
  }

  template <class T, class F>
  bool list(std::vector<T>& out, F&& element) {
    out.clear();
    return c_.array([&] {
      T item{};
      if (!element(item)) return false;
      out.push_back(std::move(item));
      return true;
    });
  }

  bool text(std::string& out) {
    out.clear();
    return c_.string<true>(&out);
  }
  bool text(std::optional<std::string>& out) {
    if (c_.literal("null")) {
      out.reset();
      return true;
    }
    out.emplace();
    return c_.string<true>(&*out);
  }
  bool number(int64_t& out) { return c_.int64(out); }
  bool number(std::optional<int64_t>& out) {
    if (c_.literal("null")) {
      out.reset();
      return true;
    }
    out.emplace();
    return c_.int64(*out);
  }
  bool skip() { return c_.value<false>(nullptr); }

  bool value(std::string& out) { return text(out); }
  bool value(std::optional<std::string>& out) { return text(out); }
  bool value(int64_t& out) { return number(out); }
  bool value(std::optional<int64_t>& out) { return number(out); }
  // A note's content: built, or only checked and its text kept.
  bool value(Json& out) {
    if (!contents_) return c_.value<true>(&out);
    const char* start = c_.position();
    if (!c_.value<false>(nullptr)) return false;
    content_ = std::string_view(start, static_cast<std::size_t>(c_.position() - start));
    return true;
  }
  template <HasFields R>
  bool value(R& out) {
    return record(out);
  }
  template <class T>
  bool value(std::vector<T>& out) {
    return list(out, [&](T& item) { return record(item); });
  }
  bool value(std::vector<Note>& out) {
    if (contents_) contents_->clear();
    return list(out, [&](Note& n) {
      if (!record(n)) return false;
      if (contents_) contents_->push_back(content_);
      return true;
    });
  }

  // A record from its field list: each key read into its field, unknown
  // keys skipped; every field that is not a std::optional is required.
  template <HasFields R>
  bool record(R& out) {
    uint32_t required = 0;
    uint32_t bit = 1;
    visit_fields(out, [&](std::string_view, auto& member, FieldRule = FieldRule::Plain) {
      if constexpr (!requires { member.has_value(); }) required |= bit;
      bit <<= 1;
    });
    return object(required, [&](std::string_view key, uint32_t& req) {
      bool found = false;
      bool ok = true;
      uint32_t at = 1;
      visit_fields(out, [&](std::string_view name, auto& member, FieldRule = FieldRule::Plain) {
        if (!found && name == key) {
          found = true;
          ok = value(member);
          if (ok) req &= ~at;
        }
        at <<= 1;
      });
      return found ? ok : skip();
    });
  }

  bool library(PortableLibrary& lib) { return record(lib); }

  detail::JsonCursor c_;
  std::vector<std::string_view>* contents_;
  // The content text of the note being read, when deferred.
  std::string_view content_;
  std::string key_;
};

ReadResult<PortableLibrary> read_through_tree(std::string_view text) {
  JsonParse parsed = parse_json(text, kMaxJsonDepth + kLibraryNesting);
  if (auto* e = std::get_if<JsonParseError>(&parsed)) {
    return ReadResult<PortableLibrary>::failure(e->message);
  }
  return read_portable_library(std::get<Json>(parsed));
}

// A record of the library's lists is nested two levels inside it.
constexpr std::size_t kRecordDepth = kMaxJsonDepth + kLibraryNesting - 2;

template <class R>
reader::Error read_record_text(std::string_view text, R& out, std::string_view* content) {
  {
    std::vector<std::string_view> deferred;
    LibraryReader quick(text, content ? &deferred : nullptr, kRecordDepth);
    R read{};
    if (quick.read_one(read)) {
      out = std::move(read);
      if (content) *content = quick.content_text();
      return std::nullopt;
    }
  }
  // The ordinary way, for its value and its failure text.
  JsonParse parsed = parse_json(text, kRecordDepth);
  if (auto* e = std::get_if<JsonParseError>(&parsed)) return e->message;
  if (content) *content = {};
  return read_value(std::get<Json>(parsed), out);
}

}  // namespace

namespace detail {

reader::Error read_library_record(std::string_view text, Folder& out) {
  return read_record_text(text, out, nullptr);
}
reader::Error read_library_record(std::string_view text, Note& out, std::string_view& content) {
  return read_record_text(text, out, &content);
}
reader::Error read_library_record(std::string_view text, PortableAttachment& out) {
  return read_record_text(text, out, nullptr);
}
reader::Error read_library_record(std::string_view text, NoteAttachmentLink& out) {
  return read_record_text(text, out, nullptr);
}

}  // namespace detail

ReadResult<PortableLibrary> read_portable_library_text(std::string_view text) {
  {
    PortableLibrary lib;
    if (LibraryReader(text, nullptr).read(lib)) return ReadResult<PortableLibrary>(std::move(lib));
  }
  return read_through_tree(text);
}

ReadResult<DeferredPortableLibrary> read_portable_library_deferred(std::string_view text) {
  {
    DeferredPortableLibrary lib;
    if (LibraryReader(text, &lib.contents).read(lib.library)) {
      return ReadResult<DeferredPortableLibrary>(std::move(lib));
    }
  }
  // The ordinary way gives the notes their content.
  ReadResult<PortableLibrary> read = read_through_tree(text);
  if (!read.ok()) return ReadResult<DeferredPortableLibrary>::failure(read.error());
  return ReadResult<DeferredPortableLibrary>(DeferredPortableLibrary{std::move(read).value(), {}});
}

Result<Json> parse_deferred_content(std::string_view content) {
  Json value;
  if (detail::JsonCursor(content).read_whole<true>(&value)) return value;
  // Fractions and long numbers are the library's to build.
  return parse_json_value(content);
}

}  // namespace vx
