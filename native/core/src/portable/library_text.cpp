#include "portable/library_text.h"

#include <array>
#include <utility>

#include "vx/json.h"

namespace vx::detail {

namespace {

bool is_ws(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

const char* skip_ws(const char* p, const char* end) {
  while (p < end && is_ws(*p)) ++p;
  return p;
}

// Past the string that starts at `p`.
const char* skip_string(const char* p, const char* end) {
  for (++p; p < end; ++p) {
    if (*p == '\\') {
      ++p;
    } else if (*p == '"') {
      return p + 1;
    }
  }
  return end;
}

// Past the value that starts at `p`; the text is JSON, so only strings and
// brackets need telling apart.
const char* skip_value(const char* p, const char* end) {
  if (p >= end) return end;
  if (*p == '"') return skip_string(p, end);
  if (*p == '{' || *p == '[') {
    std::size_t depth = 0;
    while (p < end) {
      const char c = *p;
      if (c == '"') {
        p = skip_string(p, end);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return p + 1;
      }
      ++p;
    }
    return end;
  }
  while (p < end && *p != ',' && *p != ']' && *p != '}' && !is_ws(*p)) ++p;
  return p;
}

// The library's members, in the order of its record's fields.
enum Part : std::size_t {
  kSchemaVersion,
  kContentVersion,
  kExportedAt,
  kApp,
  kFolders,
  kNotes,
  kAttachments,
  kNoteAttachments,
  kPartCount
};
constexpr std::array<std::string_view, kPartCount> kPartKeys = {
    "schemaVersion", "contentVersion", "exportedAt",  "app",
    "folders",       "notes",          "attachments", "noteAttachments"};
// The order in which the record reader meets them: ascending by key.
constexpr std::array<Part, kPartCount> kKeyOrder = {kApp,        kAttachments,  kContentVersion,
                                                    kExportedAt, kFolders,      kNoteAttachments,
                                                    kNotes,      kSchemaVersion};

constexpr std::size_t kValueDepth = kMaxJsonDepth + kLibraryNesting - 1;

// The key of the member whose key string is `token` (quotes included).
std::string key_of(std::string_view token) {
  std::string_view inner = token.substr(1, token.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return std::string(inner);
  JsonParse parsed = parse_json(token);
  if (const Json* j = std::get_if<Json>(&parsed); j && j->is_string()) return j->get<std::string>();
  return {};
}

// The text of each of the library's members (a repeated key counts as its
// last occurrence, as the JSON library keeps it); false for a top level that
// is not an object.
bool locate_parts(std::string_view text,
                  std::array<std::optional<std::string_view>, kPartCount>& parts) {
  const char* end = text.data() + text.size();
  const char* p = skip_ws(text.data(), end);
  if (p >= end || *p != '{') return false;
  ++p;
  while (true) {
    p = skip_ws(p, end);
    if (p >= end || *p == '}') return true;
    if (*p == ',') {
      p = skip_ws(p + 1, end);
    }
    const char* key_start = p;
    p = skip_string(p, end);
    const std::string key =
        key_of(std::string_view(key_start, static_cast<std::size_t>(p - key_start)));
    p = skip_ws(p, end);
    if (p < end && *p == ':') ++p;
    p = skip_ws(p, end);
    const char* value_start = p;
    p = skip_value(p, end);
    for (std::size_t i = 0; i < kPartCount; ++i) {
      if (kPartKeys[i] == key) {
        parts[i] = std::string_view(value_start, static_cast<std::size_t>(p - value_start));
      }
    }
  }
}

// A value read the ordinary way, for the small members.
template <class T>
reader::Error read_small(std::string_view text, T& out) {
  JsonParse parsed = parse_json(text, kValueDepth);
  if (auto* e = std::get_if<JsonParseError>(&parsed)) return e->message;
  using reader::read_value;
  using vx::read_value;
  return read_value(std::get<Json>(parsed), out);
}

// Every record of a list, each handed to `each` once read.
template <class R, class Read, class Each>
reader::Error check_list(std::string_view text, Read read, Each each) {
  if (text.empty() || text.front() != '[') {
    // Not a list: the ordinary reading gives its failure text.
    std::vector<R> items;
    return read_small(text, items);
  }
  ArrayElements elements(text);
  R record;
  while (std::optional<std::string_view> element = elements.next()) {
    record = R{};
    if (reader::Error e = read(*element, record)) return e;
    each(record);
  }
  return std::nullopt;
}

// The same for records that their field list reads whole.
template <class R, class Each>
reader::Error check_records(std::string_view text, Each each) {
  return check_list<R>(
      text, [](std::string_view t, R& r) { return read_library_record(t, r); }, each);
}

}  // namespace

ArrayElements::ArrayElements(std::string_view array)
    : p_(array.data() + 1), end_(array.data() + array.size()) {}

std::optional<std::string_view> ArrayElements::next() {
  p_ = skip_ws(p_, end_);
  if (p_ < end_ && *p_ == ',') p_ = skip_ws(p_ + 1, end_);
  if (p_ >= end_ || *p_ == ']') return std::nullopt;
  const char* start = p_;
  p_ = skip_value(p_, end_);
  return std::string_view(start, static_cast<std::size_t>(p_ - start));
}

ReadResult<LibraryText> check_library_text(std::string_view text, ImportIds& ids) {
  using Failure = ReadResult<LibraryText>;
  if (std::optional<JsonParseError> e = check_json(text, kMaxJsonDepth + kLibraryNesting)) {
    return Failure::failure(e->message);
  }
  std::array<std::optional<std::string_view>, kPartCount> parts;
  if (!locate_parts(text, parts)) {
    // Only the object form of a library is read record by record.
    const char* at = skip_ws(text.data(), text.data() + text.size());
    std::string found = *at == '[' ? std::string("sequence") : std::string();
    if (found.empty()) {
      JsonParse parsed = parse_json(text);
      found = reader::describe_found(std::get<Json>(parsed));
    }
    return Failure::failure("invalid type: " + found + ", expected struct PortableLibrary");
  }
  LibraryText lib;
  AppInfo app;
  int64_t ignored = 0;
  for (Part part : kKeyOrder) {
    if (!parts[part]) continue;
    const std::string_view value = *parts[part];
    reader::Error error;
    switch (part) {
      case kSchemaVersion:
        error = read_small(value, lib.schema_version);
        break;
      case kContentVersion:
      case kExportedAt:
        error = read_small(value, ignored);
        break;
      case kApp:
        error = read_small(value, app);
        break;
      case kFolders:
        error = check_records<Folder>(value, [&](Folder& f) {
          ids.add(f.id);
          lib.folders.push_back(std::move(f));
        });
        break;
      case kNotes:
        lib.notes = value;
        error = check_list<Note>(
            value,
            [](std::string_view t, Note& n) {
              std::string_view content;
              return read_library_record(t, n, content);
            },
            [&](Note& n) {
              ids.add(n.id);
              ++lib.note_count;
            });
        break;
      case kAttachments:
        lib.attachments = value;
        error = check_records<PortableAttachment>(value, [&](PortableAttachment& a) {
          ids.add(a.id);
          ++lib.attachment_count;
        });
        break;
      case kNoteAttachments:
        lib.note_attachments = value;
        error = check_records<NoteAttachmentLink>(value, [](NoteAttachmentLink&) {});
        break;
      case kPartCount:
        break;
    }
    if (error) return Failure::failure(std::move(*error));
  }
  for (std::size_t i = 0; i < kPartCount; ++i) {
    if (!parts[i]) return Failure::failure("missing field `" + std::string(kPartKeys[i]) + "`");
  }
  ids.seal();
  return ReadResult<LibraryText>(std::move(lib));
}

}  // namespace vx::detail
