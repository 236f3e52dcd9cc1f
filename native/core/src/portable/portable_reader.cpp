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
#include "vx/records.h"

namespace vx {

namespace {

class LibraryReader {
 public:
  // With `contents`, each note's content is checked and its text kept there
  // instead of being built.
  LibraryReader(std::string_view text, std::vector<std::string_view>* contents)
      : c_(text), contents_(contents) {}

  bool read(PortableLibrary& lib) {
    c_.skip_ws();
    if (!library(lib)) return false;
    c_.skip_ws();
    return c_.at_end();
  }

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

  // Marks a required field read when its value was.
  static bool mark(bool ok, uint32_t& required, uint32_t bit) {
    if (ok) required &= ~bit;
    return ok;
  }

  bool folder(Folder& f) {
    return object(0x1f, [&](std::string_view key, uint32_t& req) {
      if (key == "id") return mark(text(f.id), req, 0x1);
      if (key == "parentId") return text(f.parent_id);
      if (key == "name") return mark(text(f.name), req, 0x2);
      if (key == "siblingOrder") return mark(number(f.sibling_order), req, 0x4);
      if (key == "createdAt") return mark(number(f.created_at), req, 0x8);
      if (key == "updatedAt") return mark(number(f.updated_at), req, 0x10);
      if (key == "protectedRole") return text(f.protected_role);
      return skip();
    });
  }

  bool content(Note& n, std::string_view& deferred) {
    if (!contents_) return c_.value<true>(&n.content);
    const char* start = c_.position();
    if (!c_.value<false>(nullptr)) return false;
    deferred = std::string_view(start, static_cast<std::size_t>(c_.position() - start));
    return true;
  }

  bool note(Note& n) {
    std::string_view deferred;
    bool ok = object(0x1ff, [&](std::string_view key, uint32_t& req) {
      if (key == "id") return mark(text(n.id), req, 0x1);
      if (key == "folderId") return mark(text(n.folder_id), req, 0x2);
      if (key == "title") return mark(text(n.title), req, 0x4);
      if (key == "content") return mark(content(n, deferred), req, 0x8);
      if (key == "contentVersion") return mark(number(n.content_version), req, 0x10);
      if (key == "plainText") return mark(text(n.plain_text), req, 0x20);
      if (key == "createdAt") return mark(number(n.created_at), req, 0x40);
      if (key == "updatedAt") return mark(number(n.updated_at), req, 0x80);
      if (key == "revision") return mark(number(n.revision), req, 0x100);
      if (key == "archivedAt") return number(n.archived_at);
      if (key == "trashedAt") return number(n.trashed_at);
      return skip();
    });
    if (ok && contents_) contents_->push_back(deferred);
    return ok;
  }

  bool attachment(PortableAttachment& a) {
    return object(0x3f, [&](std::string_view key, uint32_t& req) {
      if (key == "id") return mark(text(a.id), req, 0x1);
      if (key == "originalName") return mark(text(a.original_name), req, 0x2);
      if (key == "mediaType") return mark(text(a.media_type), req, 0x4);
      if (key == "byteLength") return mark(number(a.byte_length), req, 0x8);
      if (key == "createdAt") return mark(number(a.created_at), req, 0x10);
      if (key == "checksum") return text(a.checksum);
      if (key == "dataBase64") return mark(text(a.data_base64), req, 0x20);
      return skip();
    });
  }

  bool link(NoteAttachmentLink& l) {
    return object(0x3, [&](std::string_view key, uint32_t& req) {
      if (key == "noteId") return mark(text(l.note_id), req, 0x1);
      if (key == "attachmentId") return mark(text(l.attachment_id), req, 0x2);
      return skip();
    });
  }

  bool app(AppInfo& a) {
    return object(0x3, [&](std::string_view key, uint32_t& req) {
      if (key == "name") return mark(text(a.name), req, 0x1);
      if (key == "version") return mark(text(a.version), req, 0x2);
      return skip();
    });
  }

  bool library(PortableLibrary& lib) {
    return object(0xff, [&](std::string_view key, uint32_t& req) {
      if (key == "schemaVersion") return mark(number(lib.schema_version), req, 0x1);
      if (key == "contentVersion") return mark(number(lib.content_version), req, 0x2);
      if (key == "exportedAt") return mark(number(lib.exported_at), req, 0x4);
      if (key == "app") return mark(app(lib.app), req, 0x8);
      if (key == "folders") {
        return mark(list(lib.folders, [&](Folder& f) { return folder(f); }), req, 0x10);
      }
      if (key == "notes") {
        if (contents_) contents_->clear();
        return mark(list(lib.notes, [&](Note& n) { return note(n); }), req, 0x20);
      }
      if (key == "attachments") {
        return mark(list(lib.attachments, [&](PortableAttachment& a) { return attachment(a); }),
                    req, 0x40);
      }
      if (key == "noteAttachments") {
        return mark(list(lib.note_attachments, [&](NoteAttachmentLink& l) { return link(l); }), req,
                    0x80);
      }
      return skip();
    });
  }

  detail::JsonCursor c_;
  std::vector<std::string_view>* contents_;
  std::string key_;
};

ReadResult<PortableLibrary> read_through_tree(std::string_view text) {
  JsonParse parsed = parse_json(text);
  if (auto* e = std::get_if<JsonParseError>(&parsed)) {
    return ReadResult<PortableLibrary>::failure(e->message);
  }
  return read_portable_library(std::get<Json>(parsed));
}

}  // namespace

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
