#include <algorithm>
#include <filesystem>
#include <functional>
#include <unordered_map>

#include "db/row_writers.h"
#include "db/search_index.h"
#include "db/staged_files.h"
#include "db/store_internal.h"
#include "portable/import_ids.h"
#include "portable/import_source.h"
#include "portable/import_threads.h"
#include "portable/library_text.h"
#include "text/plain_text.h"
#include "vx/base64.h"
#include "vx/sha256.h"
#include "vx/utf8.h"
#include "vx/uuid.h"

namespace vx {

namespace {

using detail::ImportIds;
constexpr std::ptrdiff_t kNoParent = -1;

// For each folder of the file, the index of its parent in the file, or
// kNoParent. A later folder with the same id stands for that id.
std::vector<std::ptrdiff_t> parent_indices(const std::vector<Folder>& folders) {
  std::unordered_map<std::string_view, std::size_t> by_id;
  by_id.reserve(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) by_id[folders[i].id] = i;
  std::vector<std::ptrdiff_t> parent(folders.size(), kNoParent);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (!folders[i].parent_id) continue;
    auto it = by_id.find(*folders[i].parent_id);
    if (it != by_id.end()) parent[i] = static_cast<std::ptrdiff_t>(it->second);
  }
  return parent;
}

// Walks upward from every folder in file order. Folders whose chain is known
// to end are not walked again, so the whole check is linear however deep the
// tree, and no walk recurses.
Status check_cycles(const std::vector<Folder>& folders, const std::vector<std::ptrdiff_t>& parent) {
  enum : uint8_t { kUnseen, kOnWalk, kEnds };
  std::vector<uint8_t> state(folders.size(), kUnseen);
  std::vector<std::size_t> walk;
  for (std::size_t start = 0; start < folders.size(); ++start) {
    walk.clear();
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(start);
    while (at != kNoParent && state[at] != kEnds) {
      if (state[at] == kOnWalk) {
        return NativeError::validation("Import contains a folder cycle at \"" +
                                       utf8::quoted_value(folders[start].name) + "\"");
      }
      state[at] = kOnWalk;
      walk.push_back(static_cast<std::size_t>(at));
      at = parent[at];
    }
    for (std::size_t i : walk) state[i] = kEnds;
  }
  return {};
}

// The folders' indices with every parent before its children: by depth, and
// in file order within one depth. Needs a tree without cycles.
std::vector<std::size_t> order_parents_first(const std::vector<std::ptrdiff_t>& parent) {
  constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::vector<std::size_t> depth(parent.size(), kUnknown);
  std::vector<std::size_t> chain;
  std::size_t deepest = 0;
  for (std::size_t i = 0; i < parent.size(); ++i) {
    chain.clear();
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i);
    while (at != kNoParent && depth[at] == kUnknown) {
      chain.push_back(static_cast<std::size_t>(at));
      at = parent[at];
    }
    std::size_t d = at == kNoParent ? 0 : depth[at] + 1;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) depth[*it] = d++;
    deepest = std::max(deepest, depth[i]);
  }
  // A counting sort keeps file order within each depth.
  std::vector<std::size_t> start(deepest + 2, 0);
  for (std::size_t d : depth) ++start[d + 1];
  for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
  std::vector<std::size_t> order(parent.size());
  for (std::size_t i = 0; i < parent.size(); ++i) order[start[depth[i]]++] = i;
  return order;
}

// Points every image node at the new id of its attachment; other nodes and
// ids that are not in the map stay as they are.
void remap_image_ids(Json& content, const ImportIds& ids) {
  std::vector<Json*> stack{&content};
  while (!stack.empty()) {
    Json* node = stack.back();
    stack.pop_back();
    if (!node->is_object()) continue;
    auto type = node->find("type");
    if (type != node->end() && type->is_string() &&
        type->get_ref<const std::string&>() == "image") {
      auto attrs = node->find("attrs");
      if (attrs != node->end() && attrs->is_object()) {
        auto id = attrs->find("attachmentId");
        if (id != attrs->end() && id->is_string()) {
          if (std::optional<std::string> mapped = ids.mapped(id->get_ref<const std::string&>())) {
            *id = std::move(*mapped);
          }
        }
      }
    }
    auto children = node->find("content");
    if (children != node->end() && children->is_array()) {
      for (Json& child : *children) stack.push_back(&child);
    }
  }
}

int64_t stamped(int64_t time, int64_t now) {
  return time <= 0 ? now : time;
}

// Raises the connection's page cache for the length of an import, enough to
// keep the indexes' pages, which the notes' random ids reach all over, while
// the table's pages, written once, go out to the log as the cache fills. A
// cache holding every page written costs more than it saves: the commit
// then writes them all at once, and the memory for them is new. The
// connection's own size comes back afterwards.
class LargerPageCache {
 public:
  explicit LargerPageCache(sqlite3* conn) : conn_(conn) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn_, "PRAGMA cache_size", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      int64_t size = sqlite3_column_int64(stmt, 0);
      if (detail::exec(conn_, "PRAGMA cache_size = -" + std::to_string(kKibibytes)).ok()) {
        previous_ = size;
      }
    }
    sqlite3_finalize(stmt);
  }
  LargerPageCache(const LargerPageCache&) = delete;
  LargerPageCache& operator=(const LargerPageCache&) = delete;
  ~LargerPageCache() {
    if (previous_) (void)detail::exec(conn_, "PRAGMA cache_size = " + std::to_string(*previous_));
  }

 private:
  static constexpr int64_t kKibibytes = 128 * 1024;
  sqlite3* conn_;
  std::optional<int64_t> previous_;
};

// One note made ready to be written: its new id and folder, its document
// checked, its image ids remapped, its plain text, stored text and search
// signature.
struct PreparedNote {
  std::string id;
  std::optional<std::string> folder;
  std::string plain;
  std::string json;
  search_index::Signatures signature{};
  std::optional<NativeError> error;
};

// Note k's document of a run: its content, or its content's text parsed.
Result<Json> note_content(std::vector<Note>& notes, const std::vector<std::string_view>& contents,
                          std::size_t k) {
  if (k < contents.size() && !contents[k].empty()) return parse_deferred_content(contents[k]);
  return std::move(notes[k].content);
}

// Prepares notes [begin, end) of a run on worker threads. Every note is
// independent of the others, so the work splits freely; a failure is kept
// with its note and reported in note order by the writer.
class NotePreparation {
 public:
  NotePreparation(std::vector<Note>& notes, const std::vector<std::string_view>& contents,
                  const ImportIds& ids)
      : notes_(notes), contents_(contents), ids_(ids) {}

  void start(std::size_t begin, std::size_t end, std::vector<PreparedNote>& out) {
    out.assign(end - begin, PreparedNote{});
    workers_.start(out.size(), [this, begin, &out](std::size_t k) {
      thread_local std::string text;
      prepare(begin + k, out[k], text);
    });
  }

  void wait() { workers_.wait(); }

 private:
  void prepare(std::size_t i, PreparedNote& out, std::string& text) {
    Status done = detail::guarded([&]() -> Status {
      out.id = ids_.fresh(notes_[i].id);
      out.folder = ids_.mapped(notes_[i].folder_id);
      VX_ASSIGN_OR_RETURN(Json document, note_content(notes_, contents_, i));
      VX_TRY(check_document_depth(document));
      remap_image_ids(document, ids_);
      out.plain = derive_plain_text(document);
      out.json = write_content(document);
      // Text a row reader would refuse makes the note one that every
      // reading looks at, as the index marks such rows.
      if (utf8::is_valid(notes_[i].title)) {
        search_index::search_text(notes_[i].title, out.plain, text);
        out.signature = search_index::signatures_of(text);
      } else {
        out.signature = search_index::all_bits();
      }
      return {};
    });
    if (!done.ok()) out.error = done.error();
  }

  std::vector<Note>& notes_;
  const std::vector<std::string_view>& contents_;
  const ImportIds& ids_;
  detail::Workers workers_;
};

// An attachment's bytes decoded, with their checksum, or why they could not
// be.
struct DecodedAttachment {
  std::vector<uint8_t> bytes;
  std::string checksum;
  std::optional<NativeError> error;
};

// Decodes and hashes every attachment on worker threads, releasing each
// encoded text once decoded.
std::vector<DecodedAttachment> decode_attachments(std::vector<PortableAttachment>& attachments) {
  std::vector<DecodedAttachment> out(attachments.size());
  detail::Workers workers;
  workers.start(attachments.size(), [&](std::size_t k) {
    Status done = detail::guarded([&]() -> Status {
      Base64Decode decoded = base64_decode(attachments[k].data_base64);
      if (auto* bad = std::get_if<Base64Error>(&decoded)) {
        return NativeError::validation("Invalid attachment base64: " + bad->reason());
      }
      out[k].bytes = std::get<std::vector<uint8_t>>(std::move(decoded));
      std::string().swap(attachments[k].data_base64);
      out[k].checksum = sha256_hex(out[k].bytes);
      return {};
    });
    if (!done.ok()) out[k].error = done.error();
  });
  workers.wait();
  return out;
}

// Turns the connection's triggers off for the import, which indexes its
// notes itself in the same transaction: the search triggers would only
// record rows to be folded in again. The notes triggers are the only ones.
class TriggersOff {
 public:
  explicit TriggersOff(sqlite3* conn) : conn_(conn) {
    off_ = sqlite3_db_config(conn_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) == SQLITE_OK;
  }
  TriggersOff(const TriggersOff&) = delete;
  TriggersOff& operator=(const TriggersOff&) = delete;
  ~TriggersOff() {
    if (off_) sqlite3_db_config(conn_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr);
  }
  bool ok() const { return off_; }

 private:
  sqlite3* conn_;
  bool off_ = false;
};

constexpr std::size_t kPreparedChunk = 2048;

Status check_schema(int64_t schema_version) {
  if (schema_version == 1) return {};
  return NativeError::validation("Unsupported export schema version " +
                                 std::to_string(schema_version) + "; expected 1");
}

std::optional<std::string> inbox_id(const std::vector<Folder>& folders) {
  for (const Folder& f : folders) {
    if (f.protected_role && *f.protected_role == "inbox") return f.id;
  }
  return std::nullopt;
}

// The rows of the file's folders, parents first, each under its parent's new
// id, or at the top level with a warning when its parent is not in the file.
Status insert_folders(detail::StatementCache& cache, const std::vector<Folder>& folders,
                      const std::vector<std::size_t>& order, const ImportIds& ids, int64_t now,
                      ImportReport& report) {
  for (std::size_t i : order) {
    const Folder& f = folders[i];
    std::optional<std::string> new_parent;
    if (f.parent_id) {
      new_parent = ids.mapped(*f.parent_id);
      if (!new_parent) {
        report.warnings.push_back("Folder \"" + f.name +
                                  "\" had a missing parent; imported at top level");
      }
    }
    VX_TRY(detail::insert_folder_row(cache, {.id = ids.fresh(f.id),
                                             .parent_id = std::move(new_parent),
                                             .name = f.name,
                                             .sibling_order = f.sibling_order,
                                             .created_at = stamped(f.created_at, now),
                                             .updated_at = stamped(f.updated_at, now),
                                             .protected_role = std::nullopt}));
  }
  return {};
}

// The rows of the file's attachments, recording what their bytes really
// are; the files go to `writer`.
Status insert_attachments(const Database& db, detail::StatementCache& cache,
                          std::vector<PortableAttachment>& attachments, const ImportIds& ids,
                          int64_t now, detail::FileWriter& writer, ImportReport& report) {
  std::vector<DecodedAttachment> decoded = decode_attachments(attachments);
  for (std::size_t k = 0; k < decoded.size(); ++k) {
    const PortableAttachment& a = attachments[k];
    DecodedAttachment& d = decoded[k];
    if (d.error) return std::move(*d.error);
    // A stated checksum that does not match the bytes would make every peer
    // refuse the attachment.
    const int64_t length = static_cast<int64_t>(d.bytes.size());
    const std::string& label = a.original_name.empty() ? a.id : a.original_name;
    if (a.byte_length != length) {
      report.warnings.push_back("Attachment \"" + label + "\" stated " +
                                std::to_string(a.byte_length) + " bytes but holds " +
                                std::to_string(length) + "; recorded its real length");
    }
    if (a.checksum && *a.checksum != d.checksum) {
      report.warnings.push_back("Attachment \"" + label +
                                "\" stated a checksum that does not match its bytes; recorded "
                                "their real checksum");
    }
    const std::string new_id = ids.fresh(a.id);
    VX_TRY(detail::insert_attachment_row(cache, {.id = new_id,
                                                 .original_name = a.original_name,
                                                 .media_type = a.media_type,
                                                 .byte_length = length,
                                                 .created_at = stamped(a.created_at, now),
                                                 .checksum = d.checksum,
                                                 .owned_relative_path = "attachments/" + new_id}));
    VX_TRY(db.attachment_path(new_id));
    writer.add(new_id, std::move(d.bytes));
  }
  return {};
}

// The rows of a run of the file's notes, each in its folder's new id, or in
// the Inbox with a warning when its folder is not in the file. The next
// chunk of notes is prepared while one is written. Gives each row's search
// signature, ascending by rowid.
Result<std::vector<NoteSignature>> insert_notes(sqlite3* conn, detail::StatementCache& cache,
                                                std::vector<Note>& notes,
                                                const std::vector<std::string_view>& contents,
                                                const ImportIds& ids,
                                                const std::optional<std::string>& inbox,
                                                int64_t now, ImportReport& report) {
  std::vector<NoteSignature> signatures;
  signatures.reserve(notes.size());
  // The chunks outlive the workers, which a failure part-way still waits for.
  std::vector<PreparedNote> ready, coming;
  NotePreparation preparation(notes, contents, ids);
  if (!notes.empty()) preparation.start(0, std::min(kPreparedChunk, notes.size()), coming);
  for (std::size_t begin = 0; begin < notes.size(); begin += kPreparedChunk) {
    preparation.wait();
    ready.swap(coming);
    const std::size_t next = begin + kPreparedChunk;
    if (next < notes.size()) {
      preparation.start(next, std::min(next + kPreparedChunk, notes.size()), coming);
    }
    for (std::size_t k = 0; k < ready.size(); ++k) {
      const Note& n = notes[begin + k];
      PreparedNote& p = ready[k];
      std::string_view folder;
      if (p.folder) {
        folder = *p.folder;
      } else if (inbox) {
        folder = *inbox;
        report.warnings.push_back("Note \"" + (n.title.empty() ? n.id : n.title) +
                                  "\" referenced a missing folder; moved to Inbox");
      } else {
        return NativeError::validation("No target folder for imported note");
      }
      if (p.error) return std::move(*p.error);
      VX_TRY(detail::insert_note_row(cache, {.id = p.id,
                                             .folder_id = folder,
                                             .title = n.title,
                                             .content_json = p.json,
                                             .content_version = CONTENT_VERSION,
                                             .plain_text = p.plain,
                                             .created_at = stamped(n.created_at, now),
                                             .updated_at = stamped(n.updated_at, now),
                                             .revision = n.revision >= 1 ? n.revision : int64_t{1},
                                             .archived_at = n.archived_at,
                                             .trashed_at = n.trashed_at}));
      signatures.push_back({sqlite3_last_insert_rowid(conn), p.signature});
      std::string().swap(p.json);
      std::string().swap(p.plain);
    }
  }
  preparation.wait();
  std::sort(signatures.begin(), signatures.end(),
            [](const NoteSignature& a, const NoteSignature& b) { return a.rowid < b.rowid; });
  return signatures;
}

// The links whose note and attachment are both in the file.
Status insert_links(detail::StatementCache& cache, const std::vector<NoteAttachmentLink>& links,
                    const ImportIds& ids) {
  for (const NoteAttachmentLink& l : links) {
    std::optional<std::string> note = ids.mapped(l.note_id);
    if (!note) continue;
    std::optional<std::string> attachment = ids.mapped(l.attachment_id);
    if (!attachment) continue;
    VX_TRY(detail::insert_link_row(cache, *note, *attachment));
  }
  return {};
}

// A library in memory, handed on in one run of each list.
class MemorySource : public detail::ImportSource {
 public:
  MemorySource(PortableLibrary& library, std::vector<std::string_view> contents)
      : library_(library), contents_(std::move(contents)) {
    for (const Folder& f : library_.folders) ids_.add(f.id);
    for (const Note& n : library_.notes) ids_.add(n.id);
    for (const PortableAttachment& a : library_.attachments) ids_.add(a.id);
    ids_.seal();
  }

  // Every old id of the library with its new one.
  std::map<std::string, std::string> id_map() const {
    std::map<std::string, std::string> map;
    auto add = [&](const std::string& old) { map.emplace(old, ids_.fresh(old)); };
    for (const Folder& f : library_.folders) add(f.id);
    for (const Note& n : library_.notes) add(n.id);
    for (const PortableAttachment& a : library_.attachments) add(a.id);
    return map;
  }

  int64_t schema_version() const override { return library_.schema_version; }
  const std::vector<Folder>& folders() const override { return library_.folders; }
  std::size_t note_count() const override { return library_.notes.size(); }
  std::size_t attachment_count() const override { return library_.attachments.size(); }
  const ImportIds& ids() const override { return ids_; }

  Status next_attachments(std::vector<PortableAttachment>& out) override {
    return once(library_.attachments, out, attachments_given_);
  }
  Status next_notes(std::vector<Note>& out, std::vector<std::string_view>& contents) override {
    contents.clear();
    if (!notes_given_) contents.swap(contents_);
    return once(library_.notes, out, notes_given_);
  }
  Status next_links(std::vector<NoteAttachmentLink>& out) override {
    return once(library_.note_attachments, out, links_given_);
  }

 private:
  template <class T>
  static Status once(std::vector<T>& list, std::vector<T>& out, bool& given) {
    out.clear();
    if (!given) out.swap(list);
    given = true;
    return {};
  }

  PortableLibrary& library_;
  std::vector<std::string_view> contents_;
  ImportIds ids_;
  bool attachments_given_ = false;
  bool notes_given_ = false;
  bool links_given_ = false;
};

// A library file's checked text, read a run of records at a time.
class TextSource : public detail::ImportSource {
 public:
  TextSource(detail::LibraryText& library, const ImportIds& ids)
      : library_(library),
        ids_(ids),
        attachments_(library.attachments),
        notes_(library.notes),
        links_(library.note_attachments) {}

  int64_t schema_version() const override { return library_.schema_version; }
  const std::vector<Folder>& folders() const override { return library_.folders; }
  std::size_t note_count() const override { return library_.note_count; }
  std::size_t attachment_count() const override { return library_.attachment_count; }
  const ImportIds& ids() const override { return ids_; }

  Status next_attachments(std::vector<PortableAttachment>& out) override {
    out.clear();
    std::size_t text_bytes = 0;
    while (out.size() < kAttachmentRun && text_bytes < kAttachmentRunBytes) {
      std::optional<std::string_view> element = attachments_.next();
      if (!element) break;
      PortableAttachment& a = out.emplace_back();
      VX_TRY(read(detail::read_library_record(*element, a)));
      text_bytes += a.data_base64.size();
    }
    return {};
  }
  Status next_notes(std::vector<Note>& out, std::vector<std::string_view>& contents) override {
    out.clear();
    contents.clear();
    while (out.size() < kNoteRun) {
      std::optional<std::string_view> element = notes_.next();
      if (!element) break;
      VX_TRY(
          read(detail::read_library_record(*element, out.emplace_back(), contents.emplace_back())));
    }
    return {};
  }
  Status next_links(std::vector<NoteAttachmentLink>& out) override {
    out.clear();
    while (out.size() < kLinkRun) {
      std::optional<std::string_view> element = links_.next();
      if (!element) break;
      VX_TRY(read(detail::read_library_record(*element, out.emplace_back())));
    }
    return {};
  }

 private:
  // Enough records per run to keep the workers busy, few enough to hold
  // little: the attachments by their text, which may be megabytes each.
  static constexpr std::size_t kAttachmentRun = 64;
  static constexpr std::size_t kAttachmentRunBytes = 32 * 1024 * 1024;
  static constexpr std::size_t kNoteRun = 4 * kPreparedChunk;
  static constexpr std::size_t kLinkRun = 16384;

  // The text was checked whole, so a record that does not read now is a
  // fault of this reader.
  static Status read(const reader::Error& error) {
    if (error) return NativeError::validation(*error);
    return {};
  }

  detail::LibraryText& library_;
  const ImportIds& ids_;
  detail::ArrayElements attachments_;
  detail::ArrayElements notes_;
  detail::ArrayElements links_;
};

}  // namespace

Result<ImportReport> Database::import_library(PortableLibrary library, int64_t now) {
  return detail::guarded([&]() -> Result<ImportReport> {
    MemorySource source(library, {});
    std::map<std::string, std::string> id_map = source.id_map();
    VX_ASSIGN_OR_RETURN(ImportReport report, import_portable(source, now));
    report.id_map = std::move(id_map);
    return report;
  });
}

Result<ImportReport> Database::import_library(DeferredPortableLibrary library, int64_t now) {
  if (!library.contents.empty() && library.contents.size() != library.library.notes.size()) {
    return NativeError::validation("Deferred contents do not match the notes");
  }
  return detail::guarded([&]() -> Result<ImportReport> {
    MemorySource source(library.library, std::move(library.contents));
    std::map<std::string, std::string> id_map = source.id_map();
    VX_ASSIGN_OR_RETURN(ImportReport report, import_portable(source, now));
    report.id_map = std::move(id_map);
    return report;
  });
}

Result<ImportReport> Database::import_library_text(std::string_view text, int64_t now) {
  return detail::guarded([&]() -> Result<ImportReport> {
    ImportIds ids;
    ReadResult<detail::LibraryText> library = detail::check_library_text(text, ids);
    if (!library.ok()) return NativeError::validation(library.error());
    detail::LibraryText checked = std::move(library).value();
    TextSource source(checked, ids);
    return import_portable(source, now);
  });
}

Result<ImportReport> Database::import_portable(detail::ImportSource& source, int64_t now) {
  return detail::guarded([&]() -> Result<ImportReport> {
    VX_TRY(check_schema(source.schema_version()));
    const std::vector<Folder>& folders = source.folders();
    std::vector<std::ptrdiff_t> parent = parent_indices(folders);
    VX_TRY(check_cycles(folders, parent));
    const ImportIds& ids = source.ids();
    std::optional<std::string> inbox;
    {
      VX_ASSIGN_OR_RETURN(std::vector<Folder> existing, list_folders());
      inbox = inbox_id(existing);
    }

    ImportReport report;
    report.imported_folders = static_cast<int64_t>(folders.size());
    report.imported_notes = static_cast<int64_t>(source.note_count());
    report.imported_attachments = static_cast<int64_t>(source.attachment_count());

    // Declared before the transaction: a rollback is followed by removing
    // the files written so far, so a failed import leaves the attachments
    // folder as it found it.
    LargerPageCache page_cache(conn_);
    detail::StagedFiles files(attachments_dir_);
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    TriggersOff triggers(conn_);
    if (!triggers.ok()) return detail::last_error(conn_);

    VX_TRY(insert_folders(*cache_, folders, order_parents_first(parent), ids, now, report));
    // The files are written while the rows are; a failure to write one is
    // reported before any later failure, as when each was written in turn.
    detail::FileWriter writer(files);
    Status rows_written = [&]() -> Status {
      std::vector<PortableAttachment> attachments;
      for (;;) {
        VX_TRY(source.next_attachments(attachments));
        if (attachments.empty()) break;
        VX_TRY(insert_attachments(*this, *cache_, attachments, ids, now, writer, report));
      }
      // Rows other writers left pending join the index first; the imported
      // rows, written with the triggers off, are indexed from their
      // signatures.
      VX_TRY(index_pending_notes());
      std::vector<Note> notes;
      std::vector<std::string_view> contents;
      for (;;) {
        VX_TRY(source.next_notes(notes, contents));
        if (notes.empty()) break;
        VX_ASSIGN_OR_RETURN(std::vector<NoteSignature> signatures,
                            insert_notes(conn_, *cache_, notes, contents, ids, inbox, now, report));
        VX_TRY(write_signatures(signatures));
      }
      return {};
    }();
    VX_TRY(writer.finish());
    VX_TRY(rows_written);
    std::vector<NoteAttachmentLink> links;
    for (;;) {
      VX_TRY(source.next_links(links));
      if (links.empty()) break;
      VX_TRY(insert_links(*cache_, links, ids));
    }

    VX_TRY(files.commit(tx));
    return report;
  });
}

}  // namespace vx
