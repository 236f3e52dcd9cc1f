#include <algorithm>
#include <filesystem>
#include <functional>
#include <unordered_map>

#include "db/row_writers.h"
#include "db/search_index.h"
#include "db/staged_files.h"
#include "db/store_internal.h"
#include "portable/import_threads.h"
#include "text/plain_text.h"
#include "vx/base64.h"
#include "vx/sha256.h"
#include "vx/utf8.h"
#include "vx/uuid.h"

namespace vx {

namespace {

using IdMap = std::unordered_map<std::string, std::string>;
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
void remap_image_ids(Json& content, const IdMap& ids) {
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
          auto mapped = ids.find(id->get_ref<const std::string&>());
          if (mapped != ids.end()) *id = mapped->second;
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

// One note made ready to be written: its document checked, its image ids
// remapped, its plain text, stored text and search signature.
struct PreparedNote {
  std::string plain;
  std::string json;
  search_index::Signatures signature{};
  std::optional<NativeError> error;
};

// Prepares notes [begin, end) on worker threads. Every note is independent
// of the others, so the work splits freely; a failure is kept with its note
// and reported in note order by the writer.
class NotePreparation {
 public:
  using Content = std::function<Result<Json>(std::size_t)>;

  NotePreparation(const std::vector<Note>& notes, const Content& content, const IdMap& ids)
      : notes_(notes), content_(content), ids_(ids) {}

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
      VX_ASSIGN_OR_RETURN(Json document, content_(i));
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

  const std::vector<Note>& notes_;
  const Content& content_;
  const IdMap& ids_;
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

Status check_schema(const PortableLibrary& library) {
  if (library.schema_version == 1) return {};
  return NativeError::validation("Unsupported export schema version " +
                                 std::to_string(library.schema_version) + "; expected 1");
}

// A new id for every folder, note and attachment of the file, in one map for
// all three kinds; an id listed again maps to the id made for its last
// occurrence.
IdMap fresh_ids(const PortableLibrary& library) {
  IdMap ids;
  std::vector<std::string> fresh =
      new_uuids_v4(library.folders.size() + library.notes.size() + library.attachments.size());
  ids.reserve(fresh.size());
  auto next_id = fresh.begin();
  for (const Folder& f : library.folders) ids[f.id] = std::move(*next_id++);
  for (const Note& n : library.notes) ids[n.id] = std::move(*next_id++);
  for (const PortableAttachment& a : library.attachments) ids[a.id] = std::move(*next_id++);
  return ids;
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
                      const std::vector<std::size_t>& order, const IdMap& ids, int64_t now,
                      ImportReport& report) {
  for (std::size_t i : order) {
    const Folder& f = folders[i];
    std::optional<std::string> new_parent;
    if (f.parent_id) {
      auto mapped = ids.find(*f.parent_id);
      if (mapped != ids.end()) {
        new_parent = mapped->second;
      } else {
        report.warnings.push_back("Folder \"" + f.name +
                                  "\" had a missing parent; imported at top level");
      }
    }
    VX_TRY(detail::insert_folder_row(cache, {.id = ids.at(f.id),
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
                          std::vector<PortableAttachment>& attachments, const IdMap& ids,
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
    const std::string& new_id = ids.at(a.id);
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

// The rows of the file's notes, each in its folder's new id, or in the Inbox
// with a warning when its folder is not in the file. The next chunk of notes
// is prepared while one is written. Gives each row's search signature,
// ascending by rowid.
Result<std::vector<NoteSignature>> insert_notes(
    sqlite3* conn, detail::StatementCache& cache, const std::vector<Note>& notes,
    const std::function<Result<Json>(std::size_t)>& content, const IdMap& ids,
    const std::optional<std::string>& inbox, int64_t now, ImportReport& report) {
  std::vector<NoteSignature> signatures;
  signatures.reserve(notes.size());
  // The chunks outlive the workers, which a failure part-way still waits for.
  std::vector<PreparedNote> ready, coming;
  NotePreparation preparation(notes, content, ids);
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
      auto mapped = ids.find(n.folder_id);
      if (mapped != ids.end()) {
        folder = mapped->second;
      } else if (inbox) {
        folder = *inbox;
        report.warnings.push_back("Note \"" + (n.title.empty() ? n.id : n.title) +
                                  "\" referenced a missing folder; moved to Inbox");
      } else {
        return NativeError::validation("No target folder for imported note");
      }
      if (p.error) return std::move(*p.error);
      VX_TRY(detail::insert_note_row(cache, {.id = ids.at(n.id),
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
                    const IdMap& ids) {
  for (const NoteAttachmentLink& l : links) {
    auto note = ids.find(l.note_id);
    auto attachment = ids.find(l.attachment_id);
    if (note == ids.end() || attachment == ids.end()) continue;
    VX_TRY(detail::insert_link_row(cache, note->second, attachment->second));
  }
  return {};
}

}  // namespace

Result<ImportReport> Database::import_library(PortableLibrary library, int64_t now) {
  return import_portable(
      library, [&](std::size_t i) -> Result<Json> { return std::move(library.notes[i].content); },
      now);
}

Result<ImportReport> Database::import_library(DeferredPortableLibrary library, int64_t now) {
  if (library.contents.empty()) return import_library(std::move(library.library), now);
  if (library.contents.size() != library.library.notes.size()) {
    return NativeError::validation("Deferred contents do not match the notes");
  }
  return import_portable(
      library.library, [&](std::size_t i) { return parse_deferred_content(library.contents[i]); },
      now);
}

Result<ImportReport> Database::import_portable(
    PortableLibrary& library, const std::function<Result<Json>(std::size_t)>& content,
    int64_t now) {
  return detail::guarded([&]() -> Result<ImportReport> {
    VX_TRY(check_schema(library));
    std::vector<std::ptrdiff_t> parent = parent_indices(library.folders);
    VX_TRY(check_cycles(library.folders, parent));
    IdMap ids = fresh_ids(library);
    std::optional<std::string> inbox;
    {
      VX_ASSIGN_OR_RETURN(std::vector<Folder> existing, list_folders());
      inbox = inbox_id(existing);
    }

    ImportReport report;
    report.imported_folders = static_cast<int64_t>(library.folders.size());
    report.imported_notes = static_cast<int64_t>(library.notes.size());
    report.imported_attachments = static_cast<int64_t>(library.attachments.size());

    // Declared before the transaction: a rollback is followed by removing
    // the files written so far, so a failed import leaves the attachments
    // folder as it found it.
    LargerPageCache page_cache(conn_);
    detail::StagedFiles files(attachments_dir_);
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    TriggersOff triggers(conn_);
    if (!triggers.ok()) return detail::last_error(conn_);

    VX_TRY(insert_folders(*cache_, library.folders, order_parents_first(parent), ids, now, report));
    // The files are written while the rows are; a failure to write one is
    // reported before any later failure, as when each was written in turn.
    detail::FileWriter writer(files);
    Status rows_written = [&]() -> Status {
      VX_TRY(insert_attachments(*this, *cache_, library.attachments, ids, now, writer, report));
      // Rows other writers left pending join the index first; the imported
      // rows, written with the triggers off, are indexed from their
      // signatures.
      VX_TRY(index_pending_notes());
      VX_ASSIGN_OR_RETURN(
          std::vector<NoteSignature> signatures,
          insert_notes(conn_, *cache_, library.notes, content, ids, inbox, now, report));
      return write_signatures(signatures);
    }();
    VX_TRY(writer.finish());
    VX_TRY(rows_written);
    VX_TRY(insert_links(*cache_, library.note_attachments, ids));

    VX_TRY(files.commit(tx));
    for (auto& [from, to] : ids) report.id_map.emplace(from, std::move(to));
    return report;
  });
}

}  // namespace vx
