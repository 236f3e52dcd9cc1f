#pragma once

// The library store: one SQLite connection to the library file and the
// attachments directory. Every operation returns its result or a NativeError;
// none throws. A Database is used by one thread at a time: the caller holds
// the exclusion. Writes take the current time in milliseconds as `now`.
// Operations live in one file per concern (folders.cpp, notes.cpp, ...);
// their shared helpers are in store_internal.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vx/error.h"
#include "vx/json.h"
#include "vx/records.h"

struct sqlite3;

namespace vx {

struct NoteRowView;
// Asked by a long read between rows: true stops it.
using StopCheck = std::function<bool()>;
struct NoteSignature;
struct RemoteNote;

namespace detail {
class Statement;
class StatementCache;
class ImportSource;
struct CommitLog;
struct WriteLog;
}  // namespace detail

// What was written through one connection between two calls of
// Database::take_written_rows.
struct WrittenRows {
  // Not known: the first call, or more rows written than are kept.
  bool all = false;
  // The notes whose row or attachment links were written, once each, in
  // ascending byte order.
  std::vector<std::string> note_ids;
  bool folders = false;
  bool attachments = false;
};

// Writes grouped into one transaction by Database::begin_batch: rolled back
// unless committed.
class WriteBatch {
 public:
  WriteBatch(WriteBatch&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
  WriteBatch& operator=(WriteBatch&&) = delete;
  WriteBatch(const WriteBatch&) = delete;
  ~WriteBatch();
  Status commit();

 private:
  friend class Database;
  explicit WriteBatch(sqlite3* conn) : conn_(conn) {}
  sqlite3* conn_;
};

// The notes written since an earlier change count, as they are now.
struct NotesSince {
  // The change count now.
  int64_t count = 0;
  // None when it cannot be told: a count this connection never gave, one
  // older than the commits kept, or a commit of too many notes since.
  std::optional<std::vector<Note>> notes;
  // Whether a folder row was written since.
  bool folders = false;
};

// One note's row as the lists show it, and for each of some queries whether
// its list holds the note.
struct ListedNote {
  NoteSummary summary;
  std::vector<bool> listed_in;
};

class Database {
 public:
  // Creates missing directories and the file, then brings the schema to
  // version 1. A library that may not be written is opened for reading
  // only, as it is, and fails when it holds no library at the current
  // version.
  static Result<Database> open(const std::filesystem::path& db_path,
                               const std::filesystem::path& attachments_dir);
  // Why open() would open this library for reading only: its file, its
  // folder or its attachments folder may not be written. None when it may.
  static std::optional<std::string> unwritable_reason(const std::filesystem::path& db_path,
                                                      const std::filesystem::path& attachments_dir);
  // The refusal of a write to a library opened for reading only.
  static std::string read_only_refusal(const std::string& reason);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // The paths given to open().
  const std::filesystem::path& db_path() const { return db_path_; }
  // Why the library was opened for reading only (its file or folder may not
  // be written), or none. Every write of such a library fails.
  const std::optional<std::string>& read_only() const { return read_only_; }
  const std::filesystem::path& attachments_dir() const { return attachments_dir_; }

  // Schema and settings.
  // Brings the schema to version 1, the tables and their version row together;
  // a file at that version or later is left as it is.
  Status migrate();
  // Stores the flag that initialized() reads.
  Status mark_initialized();
  // None when nothing is stored; otherwise any JSON value.
  Result<std::optional<Json>> get_preferences();
  // The stored preferences of the library file at `db_path`, read through a
  // read-only connection of its own that waits for no lock; none when the
  // file or the value does not exist. Creates and changes nothing.
  static Result<std::optional<Json>> read_saved_preferences(const std::filesystem::path& db_path);
  // Replaces the stored preferences with `prefs` as one JSON value.
  Status save_preferences(const Json& prefs);
  // "SQLite database at {db} (attachments in {dir})"
  std::string describe_location() const;

  // Folder tree.
  // Every folder, siblings in their order.
  Result<std::vector<Folder>> list_folders();
  // "not-found" when no folder has the id.
  Result<Folder> get_folder(std::string_view id);
  // A folder with the trimmed name (never empty) after the last of its
  // siblings; "not-found" for an unknown parent.
  Result<Folder> create_folder(std::string_view name, const std::optional<std::string>& parent_id,
                               int64_t now);
  // Gives the folder the trimmed name (never empty); the Inbox too.
  Result<Folder> rename_folder(std::string_view id, std::string_view name, int64_t now);
  // Puts the folder under the new parent (none: the top level) at `index`
  // among its new siblings, clamped; refuses the Inbox, the folder itself and
  // its descendants as parent. All or nothing.
  Status move_folder(std::string_view id, const std::optional<std::string>& new_parent_id,
                     int64_t index, int64_t now);
  // Moves the folder to `index` (clamped) among its siblings.
  Status reorder_folder(std::string_view id, int64_t index);
  // Deletes an empty folder; refuses the Inbox and a folder holding
  // subfolders or notes (archived and trashed ones included).
  Status delete_folder(std::string_view id);

  // Notes.
  // A new note at revision 1 in an existing folder, its plain text derived.
  Result<Note> create_note(std::string_view folder_id, std::string_view title, const Json& content,
                           int64_t now);
  // None when no note has the id.
  Result<std::optional<Note>> get_note(std::string_view id);
  // Every note, archived and trashed ones included.
  Result<std::vector<Note>> all_notes();
  // Up to `limit` notes whose ids come after `after` in byte order, in that
  // order: the whole library read in bounded steps.
  Result<std::vector<Note>> notes_after(std::string_view after, int64_t limit);
  // Writes title, content and plain text only when the stored revision is
  // the expected one, and answers the revision one higher; otherwise
  // "revision-conflict" with both numbers, or "not-found".
  Result<SaveReceipt> save_note(const SaveNoteInput& input, int64_t now);
  // Puts the note in an existing folder; the revision stays.
  Status move_note(std::string_view note_id, std::string_view folder_id, int64_t now);
  // Sets or clears the archive and trash times; the revision stays.
  Status set_archived(std::string_view note_id, bool archived, int64_t now);
  Status set_trashed(std::string_view note_id, bool trashed, int64_t now);
  // A copy under a new id titled "… (copy)", linked to the same attachments.
  Result<Note> duplicate_note(std::string_view id, int64_t now);

  // Listing and counts.
  // The summaries the query's scope, search and sort select. `stop` is asked
  // every so many rows; once it answers true the listing ends with
  // "cancelled" and lists nothing.
  Result<std::vector<NoteSummary>> list_notes(const NoteQuery& query, const StopCheck& stop = {});
  // The note's summary and, per query, whether list_notes would list it;
  // none for a missing note.
  Result<std::optional<ListedNote>> listed_note(std::string_view id,
                                                const std::vector<NoteQuery>& queries);
  // Active, Inbox, Archive and Trash counts, and active notes per folder
  // with its descendants.
  Result<LibraryCounts> counts();

  // Attachments and the snapshot.
  // Where the file of an attachment id goes; "validation" for an id outside
  // letters, digits, "_" and "-".
  Result<std::filesystem::path> attachment_path(std::string_view id) const;
  // Where the stored file of an attachment is read from: the same path and
  // checks as attachment_path.
  Result<std::filesystem::path> attachment_file(std::string_view id) const;
  // The row under the given id (or a new one) and its file, with the bytes'
  // SHA-256; an id already taken is refused, and on any failure neither the
  // row nor the file remains.
  Result<Attachment> add_attachment(std::string_view original_name, std::string_view media_type,
                                    std::span<const uint8_t> bytes,
                                    const std::optional<std::string>& id, int64_t now);
  // Links an existing note and attachment; linking twice changes nothing.
  Status link_attachment(std::string_view note_id, std::string_view attachment_id);
  // None when there is no such attachment or its file cannot be read.
  Result<std::optional<std::vector<uint8_t>>> get_attachment_bytes(std::string_view id);
  // Every attachment row, and every link between a note and an attachment.
  Result<std::vector<Attachment>> list_attachments();
  Result<std::vector<NoteAttachmentLink>> list_links();
  // The links of the notes whose ids lie from `first` to `last`, both
  // included, in byte order.
  Result<std::vector<NoteAttachmentLink>> links_between(std::string_view first,
                                                        std::string_view last);
  // The ids of the attachments one note is linked to.
  Result<std::vector<std::string>> note_attachment_ids(std::string_view note_id);
  // Every folder, note, attachment and link.
  Result<LibrarySnapshot> snapshot();
  // Removes the store's own temporary files left in the attachments
  // directory by writes cut short. Attachment files stay, whether a row
  // names them or not: a library file lost or replaced must not take the
  // pictures with it. Only for the process that owns the data directory,
  // before anything else writes to it.
  Status sweep_temporary_files();

  // The portable library: the whole library as one self-contained document.
  // The export reads only; a missing attachment file exports as no bytes.
  Result<PortableLibrary> export_library(std::string_view app_version, int64_t now);
  // The same document as compact JSON text, written straight from the rows
  // with each stored document copied as it is: the export's reply without a
  // parsed copy of every note in memory. With `unreadable`, the attachments
  // whose file was missing or could not be read (exported with no bytes)
  // are added to it, in the order of the document.
  Result<std::string> export_library_json(std::string_view app_version, int64_t now,
                                          std::vector<Attachment>* unreadable = nullptr);
  // Adds the document's contents under fresh ids, all or nothing: on any
  // failure neither rows nor attachment files of the import remain.
  Result<ImportReport> import_library(PortableLibrary library, int64_t now);
  // The same import from a library read with read_portable_library_deferred:
  // each note's document is built only when the note is written, so the
  // import never holds every document at once.
  Result<ImportReport> import_library(DeferredPortableLibrary library, int64_t now);
  // The same import from a library file's whole text, read one chunk of
  // records at a time: besides the text it holds the folders, 16 bytes for
  // each id of the file and a chunk of records, never a record of every
  // note. A text that does not read fails as the command layer refuses such
  // a payload ("validation", the reading failure text), before anything is
  // written. Its report has no id map: that would be as long as the file.
  Result<ImportReport> import_library_text(std::string_view text, int64_t now);

  // The demo library: seeds a new library once (rows and flag together);
  // on an initialised one gives untouched demo rows of older builds their
  // fixed ids.
  Status seed_if_new(int64_t now);
  // True only when the flag holds exactly "true".
  Result<bool> initialized();

  // Records that won a sync conflict, written as received.
  // A note is inserted at revision 1 or overwritten one revision higher
  // (in the Inbox when its folder is missing here), linked to those of its
  // attachments that exist here. A folder is written as it is, at the top
  // level when its parent is missing or would close a cycle, keeping the
  // local protected role.
  Status apply_remote_note(const RemoteNote& note);
  Status apply_remote_folder(const Folder& folder);
  // True when no folder with the id exists afterwards; false when it was kept
  // (protected, or still holding folders or notes).
  Result<bool> remove_folder_if_empty(std::string_view id);
  // Installs the downloaded file when its SHA-256 matches the record's
  // checksum; skipped when the row and its file are already present.
  Status apply_remote_attachment(const Attachment& attachment,
                                 const std::filesystem::path& downloaded);
  // Moves by one with each write transaction committed through this
  // connection, window preferences saved excepted: while it stays the same,
  // the library is as it was. Each write call commits once, so a window that
  // reads it before and after its own write knows whether any other write
  // came between (a batch commits once for all its writes). Each connection
  // starts it at a random value.
  int64_t change_count() const;
  // Until the batch is committed, every write call joins one transaction:
  // one commit, and one flush to the disk, for many small writes, while each
  // write still succeeds or fails whole. Writes that store attachment files
  // are refused inside it. The caller commits it before anyone else uses the
  // connection.
  Result<WriteBatch> begin_batch();
  // The notes that the commits after change count `count` wrote, each once in
  // ascending row order, trashed and archived ones as they are; a commit that
  // wrote no note (an attachment, a folder) adds none.
  Result<NotesSince> notes_written_since(int64_t count);
  // The rows written through this connection since the last call: the notes
  // (a changed row or changed links), and whether any folder or attachment
  // row was. The first call starts the record and answers `all`. A write
  // that was rolled back may still be listed.
  Result<WrittenRows> take_written_rows();

 private:
  Database(sqlite3* conn, std::filesystem::path db_path, std::filesystem::path attachments_dir);
  static Result<Database> open_read_only(const std::filesystem::path& db_path,
                                         const std::filesystem::path& attachments_dir,
                                         const std::string& reason);

  // A prepared statement, reused from the connection's cache when possible.
  Result<detail::Statement> prepare(std::string_view sql);
  // The import of every form, from its records as `source` hands them on.
  Result<ImportReport> import_portable(detail::ImportSource& source, int64_t now);
  // Sets or clears one of the notes' time flags (`sql` binds id, flag time,
  // now) in a transaction with the index.
  Status set_flag(std::string_view sql, std::string_view note_id, bool flag, int64_t now);
  // Runs SQL text that takes no parameters (one or several statements).
  Status exec(std::string_view sql);
  // Renumbers the children of `parent_id` 0, 1, ... with the folder placed at
  // the clamped index; runs inside the caller's transaction.
  Status reorder_within_parent(std::string_view id, const std::optional<std::string>& parent_id,
                               int64_t index);
  // Visits every notes row in scan order. A row that cannot be read ends the
  // scan with its error. The first error `visit` returns (a document that
  // does not parse) is kept, later rows are still read but not visited, and
  // it is returned at the end: a row that cannot be read outranks it.
  Status scan_note_rows(const std::function<std::optional<NativeError>(const NoteRowView&)>& visit);
  // Visits every notes row in scan order without parsing documents. Fails
  // exactly where all_notes() would: a row that cannot be read first, else
  // the first row whose content does not parse. Without `with_content` the
  // rows visited may come without their stored content.
  Status scan_notes(const std::function<void(const NoteRowView&)>& visit, bool with_content,
                    const StopCheck& stop = {});
  // The search index (search_index.cpp). At open: creates what is missing,
  // rebuilds the blocks when they cannot be trusted, else folds in the rows
  // other writers left pending.
  Status refresh_search_index();
  // Folds the pending rows into the blocks; runs inside the writer's
  // transaction, so that the index commits with the rows.
  Status index_pending_notes();
  // Rowids, ascending, of the rows other writers left pending.
  Result<std::vector<int64_t>> pending_note_rowids();
  Status rebuild_search_index();
  // Writes signatures, ascending by rowid, into their blocks.
  Status write_signatures(const std::vector<NoteSignature>& signatures);
  // Rowids, ascending, of the rows whose signature of `kind` holds every
  // bit of `signature`, and of the pending rows: every row that may hold
  // it. `doubtful` gets those of them whose content must be checked.
  Result<std::vector<int64_t>> rows_that_may_hold(std::span<const uint8_t> signature, int kind,
                                                  std::vector<int64_t>& doubtful);
  // Like scan_notes, over only the rows that may hold `needle` (lower-cased
  // search text); every row when the needle is too short to narrow them.
  Status scan_notes_holding(std::string_view needle,
                            const std::function<void(const NoteRowView&)>& visit, bool with_content,
                            const StopCheck& stop = {});
  // Bytes the export text will roughly take: the database file plus the
  // attachments in base64.
  std::size_t size_estimate();
  // Re-keys untouched demo rows that carry random ids; one transaction.
  Status migrate_legacy_seed_ids();

  sqlite3* conn_ = nullptr;
  // Filled by the connection's update hook once take_written_rows started it.
  // On the heap, as the commit log: the hooks' pointers outlive a move.
  std::unique_ptr<detail::WriteLog> written_;
  // The change count and the recent commits, kept by the connection's hooks.
  std::unique_ptr<detail::CommitLog> commits_;
  std::filesystem::path db_path_;
  std::filesystem::path attachments_dir_;
  std::unique_ptr<detail::StatementCache> cache_;
  std::optional<std::string> read_only_;
};

// Folder-tree functions over a list read with Database::list_folders.
// Order among siblings: ascending sibling_order, then id byte by byte.
bool sort_siblings(const Folder& a, const Folder& b);
std::vector<const Folder*> children_of(const std::vector<Folder>& folders,
                                       const std::optional<std::string>& parent_id);
// Every descendant once, the folder itself excluded; safe on a corrupted
// table whose parent links form a cycle.
std::vector<std::string> descendant_ids(const std::vector<Folder>& folders, std::string_view id);
std::set<std::string> folder_scope_ids(const std::vector<Folder>& folders, std::string_view id);
bool is_self_or_descendant(const std::vector<Folder>& folders, std::string_view ancestor_id,
                           std::string_view candidate_id);

// Attachment ids (and ids that become file names): non-empty ASCII letters,
// digits, "-" and "_"; otherwise "Unsafe attachment id: {id}".
Status validate_id(std::string_view id);

// Compares two notes under a sort; true when `a` comes first.
bool sort_notes(const NoteSort& sort, const Note& a, const Note& b);

}  // namespace vx
