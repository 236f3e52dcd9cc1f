/*
 * Wraps SQLite statements and transactions so that failures come back as values and cleanup
 * follows scope. A statement is taken from the cache, bound, stepped and read column by column,
 * and its destructor hands it back for reuse. Bind failures are held until the first step, so
 * calls can be chained. Transactions nest by way of a savepoint, and the row readers at the end
 * build records from the typed column getters.
 */
#include <string>

#include "db/row_columns.h"
#include "db/store_internal.h"
#include "vx/utf8.h"

namespace vx {

namespace detail {

NativeError last_error(sqlite3* conn) {
  return NativeError::from_sqlite(sqlite3_errmsg(conn));
}

Status exec(sqlite3* conn, std::string_view sql) {
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(conn, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string reason = message ? message : sqlite3_errmsg(conn);
    sqlite3_free(message);
    return NativeError::from_sqlite(reason);
  }
  return {};
}

// Only idle statements are finalized here. One still in use holds a plain pointer to this cache
// and returns through it, so the cache must outlive every Statement it gave out.
StatementCache::~StatementCache() {
  for (auto& [sql, stmts] : idle_) {
    for (sqlite3_stmt* s : stmts) sqlite3_finalize(s);
  }
}

// A statement leaves idle_ while in use, so two users of the same SQL never share a cursor: the
// second finds the list empty and prepares its own. Once both are done, the list holds two.
Result<Statement> StatementCache::prepare(std::string_view sql) {
  std::string key(sql);
  auto it = idle_.find(key);
  if (it != idle_.end() && !it->second.empty()) {
    sqlite3_stmt* s = it->second.back();
    it->second.pop_back();
    return Statement(conn_, s, this, std::move(key));
  }
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(conn_, key.c_str(), static_cast<int>(key.size()), &s, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(s);
    return last_error(conn_);
  }
  return Statement(conn_, s, this, std::move(key));
}

void StatementCache::give_back(const std::string& sql, sqlite3_stmt* stmt) {
  // The reset ends a read that was left before its last row, which would otherwise keep its
  // transaction open. It does not clear bindings, so that is done separately, or the next user
  // would inherit old values.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  idle_[sql].push_back(stmt);
}

Statement::Statement(sqlite3* conn, sqlite3_stmt* stmt, StatementCache* cache, std::string sql)
    : conn_(conn), stmt_(stmt), cache_(cache), sql_(std::move(sql)) {}

Statement::Statement(Statement&& o) noexcept
    : conn_(o.conn_),
      stmt_(o.stmt_),
      cache_(o.cache_),
      sql_(std::move(o.sql_)),
      bind_error_(std::move(o.bind_error_)) {
  // Without this the moved-from object would give the same statement back too, and the cache could
  // hand it to two users.
  o.stmt_ = nullptr;
}

Statement::~Statement() {
  if (!stmt_) return;
  if (cache_) {
    cache_->give_back(sql_, stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
}

namespace {

bool bind_failed(int rc) {
  return rc != SQLITE_OK;
}

}  // namespace

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go away before the
// step. Only the first bind error is kept; later ones do not overwrite it.
Statement& Statement::bind(int index, std::string_view text) {
  // A null pointer would bind SQL NULL; an empty view is still the empty text.
  const char* data = text.data() ? text.data() : "";
  if (bind_failed(
          sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8)) &&
      !bind_error_) {
    bind_error_ = last_error(conn_);
  }
  return *this;
}

Statement& Statement::bind(int index, int64_t value) {
  if (bind_failed(sqlite3_bind_int64(stmt_, index, value)) && !bind_error_) {
    bind_error_ = last_error(conn_);
  }
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  if (bind_failed(sqlite3_bind_null(stmt_, index)) && !bind_error_) {
    bind_error_ = last_error(conn_);
  }
  return *this;
}

// No value binds NULL, while a present but empty string binds the empty text.
Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind(index, nullptr);
}

Statement& Statement::bind(int index, const std::optional<std::string_view>& text) {
  return text ? bind(index, *text) : bind(index, nullptr);
}

Statement& Statement::bind(int index, const std::optional<int64_t>& value) {
  return value ? bind(index, *value) : bind(index, nullptr);
}

Statement& Statement::bind_blob(int index, const void* data, std::size_t size) {
  if (bind_failed(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT)) &&
      !bind_error_) {
    bind_error_ = last_error(conn_);
  }
  return *this;
}

Result<bool> Statement::step() {
  // Checked before stepping, so a statement with a failed bind never runs with NULL in place of
  // the value.
  if (bind_error_) return *bind_error_;
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return last_error(conn_);
}

// Steps to the end and discards any rows the statement yields.
Status Statement::run() {
  while (true) {
    VX_ASSIGN_OR_RETURN(bool row, step());
    if (!row) return {};
  }
}

// The count belongs to the connection, not to this statement: it is that of the latest finished
// INSERT, UPDATE or DELETE, without rows changed by triggers. Read it before another write runs.
int64_t Statement::changes() const {
  return sqlite3_changes64(conn_);
}

namespace {

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

}  // namespace

NativeError Statement::column_error(int col, std::string_view what) const {
  const char* name = sqlite3_column_name(stmt_, col);
  return NativeError::from_sqlite(std::string(what) + " at index: " + std::to_string(col) +
                                  ", name: " + (name ? name : "?"));
}

Result<std::string> Statement::text(int col) const {
  VX_ASSIGN_OR_RETURN(std::string_view view, text_view(col));
  return std::string(view);
}

// The view points into SQLite's memory and holds only until the next step or reset; text() copies
// for callers that need it longer.
Result<std::string_view> Statement::text_view(int col) const {
  VX_ASSIGN_OR_RETURN(std::string_view view, known_text_view(col));
  if (!utf8::is_valid(view)) return column_error(col, "Invalid UTF-8 text");
  return view;
}

// Skips the UTF-8 check, so it suits only text already known to be valid. The type is tested
// before the read because sqlite3_column_text would convert other types: an integer 5 is an error
// here, not "5".
Result<std::string_view> Statement::known_text_view(int col) const {
  int type = sqlite3_column_type(stmt_, col);
  if (type != SQLITE_TEXT) {
    return column_error(col, std::string("Invalid column type ") + type_name(type));
  }
  const unsigned char* p = sqlite3_column_text(stmt_, col);
  // Asked for after the text, so that it is the length of that form; it also keeps zero bytes
  // inside the text.
  int n = sqlite3_column_bytes(stmt_, col);
  return std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

Result<int64_t> Statement::int64(int col) const {
  int type = sqlite3_column_type(stmt_, col);
  if (type != SQLITE_INTEGER) {
    return column_error(col, std::string("Invalid column type ") + type_name(type));
  }
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, col));
}

// Only NULL becomes an empty optional; a value of another wrong type is still an error.
Result<std::optional<std::string>> Statement::opt_text(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<std::string>();
  VX_ASSIGN_OR_RETURN(std::string v, text(col));
  return std::optional<std::string>(std::move(v));
}

Result<std::optional<int64_t>> Statement::opt_int64(int col) const {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<int64_t>();
  VX_ASSIGN_OR_RETURN(int64_t v, int64(col));
  return std::optional<int64_t>(v);
}

Result<Transaction> Transaction::begin(sqlite3* conn) {
  // Autocommit is off while a transaction is open, and a second BEGIN would fail there, so a
  // savepoint is used instead.
  if (sqlite3_get_autocommit(conn) == 0) {
    VX_TRY(exec(conn, "SAVEPOINT vx_write"));
    return Transaction(conn, true);
  }
  // DEFERRED takes no lock until the first statement that reads or writes.
  VX_TRY(exec(conn, "BEGIN DEFERRED"));
  return Transaction(conn, false);
}

Transaction::~Transaction() {
  // A null connection means commit() succeeded and nothing is left to undo.
  if (!conn_) return;
  if (nested_) {
    // Only this write goes; the batch around it stays open.
    exec(conn_, "ROLLBACK TO vx_write").ok();
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE takes it off.
    exec(conn_, "RELEASE vx_write").ok();
  } else {
    exec(conn_, "ROLLBACK").ok();
  }
}

Status Transaction::commit() {
  // If this fails, conn_ stays set and the destructor rolls back. Releasing a nested savepoint
  // only merges its changes into the outer transaction, which can still undo them.
  VX_TRY(exec(conn_, nested_ ? "RELEASE vx_write" : "COMMIT"));
  conn_ = nullptr;
  return {};
}

Result<Folder> read_folder_row(const Statement& s) {
  return read_columns<Folder>(s);
}

Result<RawNoteRow> map_raw_note_row(const Statement& s) {
  return read_columns<RawNoteRow>(s);
}

Result<NoteRowView> read_note_row_view(const Statement& s) {
  return read_columns<NoteRowView>(s);
}

// Reads text through known_text_view, so invalid UTF-8 is not reported here as it is by the
// readers that use the default.
Result<NoteRowView> read_known_note_row_view(const Statement& s) {
  return read_columns<NoteRowView, &Statement::known_text_view>(s);
}

Result<NoteRowView> read_known_note_summary_view(const Statement& s) {
  return read_columns<NoteRowView, &Statement::known_text_view, false>(s);
}

Result<Attachment> read_attachment_row(const Statement& s) {
  return read_columns<Attachment>(s);
}

Result<NoteAttachmentLink> read_link_row(const Statement& s) {
  return read_columns<NoteAttachmentLink>(s);
}

}  // namespace detail

NativeError unreadable_content(std::string_view note_id, const JsonParseError& e) {
  return NativeError::persistence("Note " + std::string(note_id) +
                                  " has unreadable stored content (invalid JSON at byte " +
                                  std::to_string(e.column) + "): " + e.reason +
                                  ". The stored bytes were left untouched; edit or re-import to "
                                  "recover.");
}

// Uses up the row, since its strings are moved into the note. Parsing comes first, so on failure
// the id is still there for the error and no half-filled note is returned.
Result<Note> RawNoteRow::into_note() && {
  JsonParse parsed = parse_json(content_json);
  if (auto* err = std::get_if<JsonParseError>(&parsed)) return unreadable_content(id, *err);
  Note n;
  n.id = std::move(id);
  n.folder_id = std::move(folder_id);
  n.title = std::move(title);
  n.content = std::get<Json>(std::move(parsed));
  n.content_version = content_version;
  n.plain_text = std::move(plain_text);
  n.created_at = created_at;
  n.updated_at = updated_at;
  n.revision = revision;
  n.archived_at = archived_at;
  n.trashed_at = trashed_at;
  return n;
}

}  // namespace vx
