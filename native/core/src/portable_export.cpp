#include <algorithm>
#include <array>

#include "base64.h"
#include "store_internal.h"

namespace vx {

using detail::Statement;

namespace {

PortableLibrary header(std::string_view app_version, int64_t now) {
  PortableLibrary lib;
  lib.schema_version = 1;
  lib.content_version = CONTENT_VERSION;
  lib.exported_at = now;
  lib.app = AppInfo{"Vexalune", std::string(app_version)};
  return lib;
}

PortableAttachment portable(Attachment a) {
  PortableAttachment p;
  p.id = std::move(a.id);
  p.original_name = std::move(a.original_name);
  p.media_type = std::move(a.media_type);
  // The row's recorded values travel as they are, even for a missing file.
  p.byte_length = a.byte_length;
  p.created_at = a.created_at;
  p.checksum = std::move(a.checksum);
  return p;
}

// Writes `record` with `write_value` writing the value of its member `key`,
// which the record holds as `placeholder`. String values come out escaped,
// so the unescaped member text can only be the member itself.
template <class F>
void append_with(std::string& out, const OrderedJson& record, std::string_view key,
                 std::string_view placeholder, F write_value) {
  std::string text = dump_compact(record);
  std::string member = "\"" + std::string(key) + "\":" + std::string(placeholder);
  std::size_t value = text.find(member) + member.size() - placeholder.size();
  out.append(text, 0, value);
  write_value(out);
  out.append(text, value + placeholder.size());
}

// Appends the text as a JSON string, escaped as the JSON library writes it:
// quote, backslash and control characters only; the text is valid UTF-8.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 256; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
  }();
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (kPlain[c]) continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

void append_time(std::string& out, const std::optional<int64_t>& t) {
  out += t ? std::to_string(*t) : "null";
}

// One note in the field order of its record, the stored document copied as
// it is: it is already compact JSON with sorted keys, and the scan has
// checked that it parses.
void append_note(std::string& out, const NoteRowView& v) {
  out += "{\"id\":";
  append_string(out, v.id);
  out += ",\"folderId\":";
  append_string(out, v.folder_id);
  out += ",\"title\":";
  append_string(out, v.title);
  out += ",\"content\":";
  out += v.content_json;
  out += ",\"contentVersion\":" + std::to_string(v.content_version);
  out += ",\"plainText\":";
  append_string(out, v.plain_text);
  out += ",\"createdAt\":" + std::to_string(v.created_at);
  out += ",\"updatedAt\":" + std::to_string(v.updated_at);
  out += ",\"revision\":" + std::to_string(v.revision);
  out += ",\"archivedAt\":";
  append_time(out, v.archived_at);
  out += ",\"trashedAt\":";
  append_time(out, v.trashed_at);
  out += '}';
}

}  // namespace

Result<PortableLibrary> Database::export_library(std::string_view app_version, int64_t now) {
  return detail::guarded([&]() -> Result<PortableLibrary> {
    VX_ASSIGN_OR_RETURN(LibrarySnapshot snap, snapshot());
    PortableLibrary lib = header(app_version, now);
    lib.attachments.reserve(snap.attachments.size());
    for (Attachment& a : snap.attachments) {
      Result<std::optional<std::vector<uint8_t>>> bytes = get_attachment_bytes(a.id);
      if (!bytes.ok()) return std::move(bytes).error();
      PortableAttachment p = portable(std::move(a));
      if (bytes->has_value()) p.data_base64 = base64_encode(**bytes);
      lib.attachments.push_back(std::move(p));
    }
    lib.folders = std::move(snap.folders);
    lib.notes = std::move(snap.notes);
    lib.note_attachments = std::move(snap.note_attachments);
    return lib;
  });
}

std::size_t Database::size_estimate() {
  auto number = [&](std::string_view sql) -> int64_t {
    Result<Statement> s = prepare(sql);
    if (!s.ok()) return 0;
    Result<bool> row = s->step();
    if (!row.ok() || !*row) return 0;
    Result<int64_t> v = s->int64(0);
    return v.ok() ? std::max<int64_t>(*v, 0) : 0;
  };
  int64_t pages = number("PRAGMA page_count") - number("PRAGMA freelist_count");
  int64_t file = std::max<int64_t>(pages, 0) * number("PRAGMA page_size");
  int64_t attachments = number("SELECT CAST(TOTAL(byte_length) AS INTEGER) FROM attachments");
  return static_cast<std::size_t>(file + attachments / 3 * 4 + 4096);
}

Result<std::string> Database::export_library_json(std::string_view app_version, int64_t now) {
  return detail::guarded([&]() -> Result<std::string> {
    // The reads come in the order of export_library, so that both fail alike.
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders, list_folders());
    std::string out;
    // Reserved pages stay untouched until written, so a generous estimate
    // costs no memory and spares the copies of a growing buffer.
    out.reserve(size_estimate());
    {
      // The header's keys, then the lists written one record at a time.
      std::string head = dump_compact(to_json(header(app_version, now)));
      std::size_t lists = head.find(",\"folders\":");
      out.append(head, 0, lists);
    }
    out += ",\"folders\":";
    out += dump_compact(to_json(folders));
    out += ",\"notes\":[";
    bool first = true;
    VX_TRY(scan_notes([&](const NoteRowView& v) {
      if (!first) out += ',';
      first = false;
      append_note(out, v);
    }));
    out += "],\"attachments\":[";
    VX_ASSIGN_OR_RETURN(std::vector<Attachment> attachments, list_attachments());
    VX_ASSIGN_OR_RETURN(std::vector<NoteAttachmentLink> links, list_links());
    first = true;
    for (Attachment& a : attachments) {
      Result<std::optional<std::vector<uint8_t>>> bytes = get_attachment_bytes(a.id);
      if (!bytes.ok()) return std::move(bytes).error();
      if (!first) out += ',';
      first = false;
      append_with(out, to_json(portable(std::move(a))), "dataBase64", "\"\"", [&](std::string& o) {
        o += '"';
        if (bytes->has_value()) base64_encode_append(**bytes, o);
        o += '"';
      });
    }
    out += "],\"noteAttachments\":";
    out += dump_compact(to_json(links));
    out += '}';
    return out;
  });
}

}  // namespace vx
