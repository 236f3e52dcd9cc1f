/*
 * Writes records as compact JSON straight into a string, without first building a JSON tree of the
 * record. visit_fields hands each field to a FieldWriter, whose write overloads pick the form by
 * type; nested records and lists come back through append_json_text, so the recursion shares one
 * output buffer. append_json_text adds to a buffer the caller owns, while to_json_text returns a
 * new string, in most cases reserved from a size estimate.
 */
#include <map>
#include <string>
#include <string_view>

#include "db/store_internal.h"
#include "json/json_text.h"
#include "vx/base64.h"
#include "vx/record_fields.h"
#include "vx/records.h"

namespace vx {

namespace {

// Declared ahead because FieldWriter calls it, while its body needs the append_item overloads that
// come after the class.
template <class T>
void append_list(std::string& out, const std::vector<T>& items);

// Writes each field visited as `"key":value` after an opening brace or a
// comma.
class FieldWriter {
 public:
  explicit FieldWriter(std::string& out) : out_(out) {}

  // The rule matters only for optional types. An empty optional with OmitWhenNone vanishes
  // together with its key; under another rule the key is still written and append_json_optional
  // supplies the value.
  template <class T>
  void operator()(std::string_view key, const T& value, FieldRule rule = FieldRule::Plain) {
    if constexpr (requires { value.has_value(); }) {
      if (rule == FieldRule::OmitWhenNone) {
        if (!value) return;
        // Goes round again with the bare value and the Plain rule. The separator has not been
        // touched yet, so an omitted field leaves no stray comma.
        return (*this)(key, *value);
      }
    }
    // The separator starts as the opening brace and is a comma from then on, so two fields give
    // {"a":1,"b":2} without a first-field flag.
    out_ += separator_;
    separator_ = ',';
    out_ += '"';
    // Keys are copied without escaping, so a field list must not use a key with quotes,
    // backslashes or control characters.
    out_.append(key);
    out_.append("\":");
    write(value);
  }

  // Closes the object; one without a field written is `{}`.
  void close() {
    if (separator_ == '{') out_ += '{';
    out_ += '}';
  }

 private:
  void write(int64_t v) { append_json_int(out_, v); }
  void write(const std::string& v) { append_json_string(out_, v); }
  void write(std::string_view v) { append_json_string(out_, v); }
  void write(const std::optional<std::string>& v) { append_json_optional(out_, v); }
  void write(const std::optional<int64_t>& v) { append_json_optional(out_, v); }
  void write(const Json& v) { append_json_value(out_, v); }
  // Stored content is already compact JSON with sorted keys.
  void write(const JsonText& v) { out_.append(v.text); }
  // Base64 needs no escaping.
  void write(const Base64Bytes& v) {
    out_ += '"';
    base64_encode_append(v.bytes, out_);
    out_ += '"';
  }
  // The nested record gets a FieldWriter of its own, so its braces and commas do not disturb the
  // separator of this one.
  template <HasFields R>
  void write(const R& record) {
    append_json_text(out_, record);
  }
  template <class T>
  void write(const std::vector<T>& items) {
    append_list(out_, items);
  }
  // A map as a JSON object, in the map's key order.
  template <class V>
  void write(const std::map<std::string, V>& entries) {
    out_ += '{';
    bool first = true;
    for (const auto& [name, value] : entries) {
      if (!first) out_ += ',';
      first = false;
      append_json_string(out_, name);
      out_ += ':';
      write(value);
    }
    out_ += '}';
  }

  // Held by reference, so the string must outlive the writer.
  std::string& out_;
  // Still an opening brace as long as no field has been written, which is how close recognises an
  // empty object.
  char separator_ = '{';
};

void append_item(std::string& out, const std::string& v) {
  append_json_string(out, v);
}
template <HasFields R>
void append_item(std::string& out, const R& v) {
  append_json_text(out, v);
}

template <class T>
void append_list(std::string& out, const std::vector<T>& items) {
  out += '[';
  bool first = true;
  for (const T& item : items) {
    if (!first) out += ',';
    first = false;
    append_item(out, item);
  }
  out += ']';
}

// A record's text from its field list.
template <class R>
void append_fields(std::string& out, const R& v) {
  FieldWriter writer(out);
  visit_fields(v, writer);
  writer.close();
}

// A close guess of the text's size, so that a long list is written without
// the copies of a growing buffer.
std::size_t estimate(const NoteSummary& v) {
  return 160 + v.id.size() + v.folder_id.size() + v.title.size() + v.preview.size();
}
std::size_t estimate(const Folder& v) {
  return 140 + v.id.size() + v.name.size() + (v.parent_id ? v.parent_id->size() : 0);
}
// The plain text is counted twice. With two ids of 36 bytes, a title of 10 and 1000 bytes of plain
// text the guess is 2302. A guess that is too low costs a reallocation, not correctness.
std::size_t estimate(const Note& v) {
  return 220 + v.id.size() + v.folder_id.size() + v.title.size() + 2 * v.plain_text.size();
}
// The fallback for other types; the overloads above win for the types they name because a
// non-template match is preferred.
template <class T>
std::size_t estimate(const T&) {
  return 96;
}

template <class T>
std::string list_text(const std::vector<T>& items) {
  // Two bytes for the brackets; the commas have to fit in the slack of the item estimates.
  std::size_t size = 2;
  for (const T& item : items) size += estimate(item);
  std::string out;
  out.reserve(size);
  append_list(out, items);
  return out;
}

template <class T>
std::string record_text(const T& v) {
  std::string out;
  out.reserve(estimate(v));
  append_json_text(out, v);
  return out;
}

}  // namespace

// A record written by its field list.
#define VX_APPEND_FIELDS(Type)                             \
  void append_json_text(std::string& out, const Type& v) { \
    append_fields(out, v);                                 \
  }

VX_APPEND_FIELDS(Folder)
VX_APPEND_FIELDS(Note)
VX_APPEND_FIELDS(NoteRowView)
VX_APPEND_FIELDS(NoteSummary)
VX_APPEND_FIELDS(Attachment)
VX_APPEND_FIELDS(NoteAttachmentLink)
VX_APPEND_FIELDS(SaveReceipt)
VX_APPEND_FIELDS(LibraryCounts)
VX_APPEND_FIELDS(LibrarySnapshot)
VX_APPEND_FIELDS(AppInfo)
VX_APPEND_FIELDS(PortableAttachment)
VX_APPEND_FIELDS(PortableLibrary)
VX_APPEND_FIELDS(ImportReport)

#undef VX_APPEND_FIELDS

void append_json_text(std::string& out, const PortableAttachment& v,
                      std::span<const uint8_t> data) {
  // Wrapping the bytes in Base64Bytes selects the write overload that encodes directly into out,
  // so no separate Base64 string is built for the payload.
  FieldWriter writer(out);
  const Base64Bytes encoded{data};
  visit_portable_attachment(v, encoded, writer);
  writer.close();
}

// A record's text at once.
#define VX_RECORD_TEXT(Type)                \
  std::string to_json_text(const Type& v) { \
    return record_text(v);                  \
  }

VX_RECORD_TEXT(Folder)
VX_RECORD_TEXT(Note)
VX_RECORD_TEXT(NoteSummary)
VX_RECORD_TEXT(Attachment)
VX_RECORD_TEXT(NoteAttachmentLink)
VX_RECORD_TEXT(SaveReceipt)
VX_RECORD_TEXT(LibraryCounts)
VX_RECORD_TEXT(AppInfo)
VX_RECORD_TEXT(ImportReport)

#undef VX_RECORD_TEXT

std::string to_json_text(const LibrarySnapshot& v) {
  // Attachments and links are taken at a flat size, folders and notes are measured one by one. Ten
  // attachments and twenty links give 64 + 1600 + 1920 = 3584 bytes before those are added.
  std::size_t size = 64 + v.attachments.size() * 160 + v.note_attachments.size() * 96;
  for (const Folder& f : v.folders) size += estimate(f);
  for (const Note& n : v.notes) size += estimate(n);
  std::string out;
  out.reserve(size);
  append_json_text(out, v);
  return out;
}
std::string to_json_text(const PortableAttachment& v) {
  std::string out;
  // The payload is already Base64 here, so its length enters the estimate as it is.
  out.reserve(160 + v.data_base64.size());
  append_json_text(out, v);
  return out;
}
std::string to_json_text(const PortableLibrary& v) {
  std::string out;
  append_json_text(out, v);
  return out;
}

// A list written record by record.
#define VX_LIST_TEXT(Type)                                   \
  std::string to_json_text(const std::vector<Type>& items) { \
    return list_text(items);                                 \
  }

VX_LIST_TEXT(Folder)
VX_LIST_TEXT(Note)
VX_LIST_TEXT(NoteSummary)
VX_LIST_TEXT(Attachment)
VX_LIST_TEXT(NoteAttachmentLink)

#undef VX_LIST_TEXT

}  // namespace vx
