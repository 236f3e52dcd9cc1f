/*
 * Exports the whole library in two forms: a PortableLibrary holding everything in memory, or JSON
 * text appended record by record, with one attachment's bytes loaded at a time. Both take their
 * leading fields from the same header and convert attachment rows the same way. A failed read ends
 * the export, while an attachment that has no bytes is still exported with its recorded values.
 */
#include <algorithm>
#include <span>

#include "db/store_internal.h"
#include "vx/base64.h"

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

}  // namespace

Result<PortableLibrary> Database::export_library(std::string_view app_version, int64_t now) {
  return detail::guarded([&]() -> Result<PortableLibrary> {
    VX_ASSIGN_OR_RETURN(LibrarySnapshot snap, snapshot());
    PortableLibrary lib = header(app_version, now);
    lib.attachments.reserve(snap.attachments.size());
    for (Attachment& a : snap.attachments) {
      Result<std::optional<std::vector<uint8_t>>> bytes = get_attachment_bytes(a.id);
      if (!bytes.ok()) return std::move(bytes).error();
      // This moves the strings out of `a`, so the bytes have to be fetched by its id beforehand.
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

// A query that fails counts as 0 here, since the result only sizes a buffer and must not stop an
// export.
std::size_t Database::size_estimate() {
  auto number = [&](std::string_view sql) -> int64_t {
    Result<Statement> s = prepare(sql);
    if (!s.ok()) return 0;
    Result<bool> row = s->step();
    if (!row.ok() || !*row) return 0;
    Result<int64_t> v = s->int64(0);
    return v.ok() ? std::max<int64_t>(*v, 0) : 0;
  };
  // Free pages hold no rows, so they are left out: 100 pages with 10 free at 4096 bytes each count
  // as 368640 bytes.
  int64_t pages = number("PRAGMA page_count") - number("PRAGMA freelist_count");
  int64_t file = std::max<int64_t>(pages, 0) * number("PRAGMA page_size");
  // TOTAL gives 0.0 for an empty table, where SUM would give null; the cast turns its
  // floating-point result into an integer.
  int64_t attachments = number("SELECT CAST(TOTAL(byte_length) AS INTEGER) FROM attachments");
  // Base64 writes four characters for every three bytes, so 3000 attachment bytes count as 4000.
  // The last term leaves some slack and keeps the estimate above zero.
  return static_cast<std::size_t>(file + attachments / 3 * 4 + 4096);
}

Result<std::string> Database::export_library_json(std::string_view app_version, int64_t now,
                                                  std::vector<Attachment>* unreadable) {
  return detail::guarded([&]() -> Result<std::string> {
    // The reads come in the order of export_library, so that both fail alike.
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders, list_folders());
    std::string out;
    // Reserved pages stay untouched until written, so a generous estimate
    // costs no memory and spares the copies of a growing buffer.
    out.reserve(size_estimate());
    {
      // The header's keys, then the lists written one record at a time.
      std::string head = to_json_text(header(app_version, now));
      // The header's own lists are empty, so its text is cut where they begin and the real ones
      // follow. The match cannot fall inside the app version, because JSON escapes quotes within a
      // string. This relies on the folders coming right after the header's fields.
      std::size_t lists = head.find(",\"folders\":");
      out.append(head, 0, lists);
    }
    out += ",\"folders\":";
    out += to_json_text(folders);
    out += ",\"notes\":[";
    bool first = true;
    // The scan has checked that each stored document parses.
    VX_TRY(scan_notes(
        [&](const NoteRowView& v) {
          if (!first) out += ',';
          first = false;
          append_json_text(out, v);
        },
        true));
    out += "],\"attachments\":[";
    VX_ASSIGN_OR_RETURN(std::vector<Attachment> attachments, list_attachments());
    VX_ASSIGN_OR_RETURN(std::vector<NoteAttachmentLink> links, list_links());
    first = true;
    for (Attachment& a : attachments) {
      Result<std::optional<std::vector<uint8_t>>> bytes = get_attachment_bytes(a.id);
      if (!bytes.ok()) return std::move(bytes).error();
      if (!first) out += ',';
      first = false;
      // The span only points into `bytes`, which lives until the end of this iteration; it stays
      // empty when there are none.
      std::span<const uint8_t> data;
      if (bytes->has_value()) {
        data = **bytes;
      } else if (unreadable) {
        // The row is copied for the caller before portable() below moves its strings away. With a
        // null `unreadable`, the missing bytes go unreported.
        unreadable->push_back(a);
      }
      append_json_text(out, portable(std::move(a)), data);
    }
    out += "],\"noteAttachments\":";
    out += to_json_text(links);
    out += '}';
    return out;
  });
}

}  // namespace vx
