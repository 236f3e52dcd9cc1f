#include "vx/database.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "db/commit_log.h"
#include "db/library_access.h"
#include "db/search_index.h"
#include "db/store_internal.h"
#include "db/written_rows.h"
#include "vx/utf8.h"

namespace vx {

namespace {

// The version-1 schema, byte for byte as SQLite keeps it in the tables'
// definitions.
constexpr std::string_view kSchemaV1 = R"(
                CREATE TABLE folders (
                    id TEXT PRIMARY KEY,
                    parent_id TEXT REFERENCES folders(id) ON DELETE RESTRICT,
                    name TEXT NOT NULL,
                    sibling_order INTEGER NOT NULL,
                    created_at INTEGER NOT NULL,
                    updated_at INTEGER NOT NULL,
                    protected_role TEXT
                );
                CREATE TABLE notes (
                    id TEXT PRIMARY KEY,
                    folder_id TEXT NOT NULL REFERENCES folders(id) ON DELETE RESTRICT,
                    title TEXT NOT NULL,
                    content_json TEXT NOT NULL,
                    content_version INTEGER NOT NULL,
                    plain_text TEXT NOT NULL,
                    created_at INTEGER NOT NULL,
                    updated_at INTEGER NOT NULL,
                    revision INTEGER NOT NULL,
                    archived_at INTEGER,
                    trashed_at INTEGER
                );
                CREATE INDEX idx_notes_folder ON notes(folder_id);
                CREATE TABLE attachments (
                    id TEXT PRIMARY KEY,
                    original_name TEXT NOT NULL,
                    media_type TEXT NOT NULL,
                    byte_length INTEGER NOT NULL,
                    owned_relative_path TEXT,
                    created_at INTEGER NOT NULL,
                    checksum TEXT
                );
                CREATE TABLE note_attachments (
                    note_id TEXT NOT NULL REFERENCES notes(id) ON DELETE CASCADE,
                    attachment_id TEXT NOT NULL REFERENCES attachments(id) ON DELETE CASCADE,
                    PRIMARY KEY (note_id, attachment_id)
                );
                CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
                )";
static_assert(kSchemaV1.size() == 1849);

// Version 2 adds the search index (db/search_index.h).
constexpr int64_t kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 5000;

// A signed 64-bit decimal with an optional sign and digits only.
std::optional<int64_t> parse_version(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative number so that the minimum fits.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  return value;
}

Status make_directories(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  // The system would stop at the NUL and create a shorter path instead.
  if (dir.native().find('\0') != std::string::npos) {
    return NativeError::from_io(std::make_error_code(std::errc::invalid_argument).message());
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return NativeError::from_io(ec.message());
  if (!std::filesystem::is_directory(dir, ec)) {
    return NativeError::from_io(std::make_error_code(std::errc::not_a_directory).message());
  }
  return {};
}

}  // namespace

Database::Database(sqlite3* conn, std::filesystem::path db_path,
                   std::filesystem::path attachments_dir)
    : conn_(conn),
      written_(std::make_unique<detail::WriteLog>()),
      commits_(std::make_unique<detail::CommitLog>(written_.get())),
      db_path_(std::move(db_path)),
      attachments_dir_(std::move(attachments_dir)),
      cache_(std::make_unique<detail::StatementCache>(conn)) {
  detail::install_commit_hooks(conn_, commits_.get());
}

Database::Database(Database&& o) noexcept
    : conn_(o.conn_),
      written_(std::move(o.written_)),
      commits_(std::move(o.commits_)),
      db_path_(std::move(o.db_path_)),
      attachments_dir_(std::move(o.attachments_dir_)),
      cache_(std::move(o.cache_)),
      read_only_(std::move(o.read_only_)) {
  o.conn_ = nullptr;
}

Database& Database::operator=(Database&& o) noexcept {
  if (this != &o) {
    cache_.reset();
    if (conn_) sqlite3_close_v2(conn_);
    conn_ = o.conn_;
    written_ = std::move(o.written_);
    commits_ = std::move(o.commits_);
    db_path_ = std::move(o.db_path_);
    attachments_dir_ = std::move(o.attachments_dir_);
    cache_ = std::move(o.cache_);
    read_only_ = std::move(o.read_only_);
    o.conn_ = nullptr;
  }
  return *this;
}

Database::~Database() {
  cache_.reset();
  if (conn_) sqlite3_close_v2(conn_);
}

Result<detail::Statement> Database::prepare(std::string_view sql) {
  return cache_->prepare(sql);
}

Status Database::exec(std::string_view sql) {
  return detail::exec(conn_, sql);
}

Result<Database> Database::open(const std::filesystem::path& db_path,
                                const std::filesystem::path& attachments_dir) {
  return detail::guarded([&]() -> Result<Database> {
    if (std::optional<std::string> reason = unwritable_reason(db_path, attachments_dir)) {
      return open_read_only(db_path, attachments_dir, *reason);
    }
    VX_TRY(make_directories(db_path.parent_path()));
    VX_TRY(make_directories(attachments_dir));
    const std::string& native = db_path.native();
    if (native.find('\0') != std::string::npos) {
      return NativeError::from_sqlite("path contains a NUL character");
    }
    sqlite3* conn = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(native.c_str(), &conn, flags, nullptr);
    if (rc != SQLITE_OK) {
      NativeError e =
          conn ? detail::last_error(conn) : NativeError::from_sqlite(sqlite3_errstr(rc));
      sqlite3_close_v2(conn);
      return e;
    }
    // A lock held for a moment by another connection is waited for rather
    // than failed at once.
    sqlite3_busy_timeout(conn, kBusyTimeoutMs);
    Database db(conn, db_path, attachments_dir);
    VX_TRY(db.exec("PRAGMA foreign_keys = ON"));
    VX_TRY(db.exec("PRAGMA journal_mode = WAL"));
    // Every commit reaches the disk before it is acknowledged, WAL or not.
    VX_TRY(db.exec("PRAGMA synchronous = FULL"));
    // Reads map the file instead of copying each page through a read call:
    // listing and searching touch hundreds of megabytes.
    VX_TRY(db.exec("PRAGMA mmap_size = 1073741824"));
    VX_TRY(db.migrate());
    VX_TRY(db.refresh_search_index());
    return db;
  });
}

std::optional<std::string> Database::unwritable_reason(
    const std::filesystem::path& db_path, const std::filesystem::path& attachments_dir) {
  return detail::unwritable_reason(db_path, attachments_dir);
}

std::string Database::read_only_refusal(const std::string& reason) {
  return "This library is read-only: " + reason + ". Changes cannot be saved.";
}

Result<Database> Database::open_read_only(const std::filesystem::path& db_path,
                                          const std::filesystem::path& attachments_dir,
                                          const std::string& reason) {
  const std::string& native = db_path.native();
  if (native.find('\0') != std::string::npos) {
    return NativeError::from_sqlite("path contains a NUL character");
  }
  auto refused = [&](std::string_view why) {
    return NativeError::persistence("The library cannot be opened: " + reason + ", and " +
                                    std::string(why));
  };
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(db_path, ec);
  if (ec || size == 0) return refused("it holds no library yet");
  // Commits a crash left in the log are read through it; without any,
  // nothing is created beside the file.
  const std::uintmax_t log = std::filesystem::file_size(db_path.native() + "-wal", ec);
  const bool logged = !ec && log > 0;
  sqlite3* conn = nullptr;
  const std::string uri = detail::read_only_uri(db_path, !logged);
  int rc = sqlite3_open_v2(uri.c_str(), &conn,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    NativeError e = conn ? detail::last_error(conn) : NativeError::from_sqlite(sqlite3_errstr(rc));
    sqlite3_close_v2(conn);
    return e;
  }
  sqlite3_busy_timeout(conn, kBusyTimeoutMs);
  Database db(conn, db_path, attachments_dir);
  db.read_only_ = reason;
  VX_TRY(db.exec("PRAGMA foreign_keys = ON"));
  VX_TRY(db.exec("PRAGMA mmap_size = 1073741824"));
  // The schema must already be the current one: nothing can be added.
  std::optional<int64_t> version;
  {
    Result<detail::Statement> s =
        db.prepare("SELECT value FROM schema_meta WHERE key = 'schema_version'");
    if (s.ok()) {
      VX_ASSIGN_OR_RETURN(bool row, s->step());
      if (row) {
        VX_ASSIGN_OR_RETURN(std::string text, s->text(0));
        version = parse_version(text);
      }
    }
  }
  if (!version || *version < kSchemaVersion) return refused("it needs an update");
  return db;
}

Status Database::migrate() {
  return detail::guarded([&]() -> Status {
    VX_TRY(
        exec("CREATE TABLE IF NOT EXISTS schema_meta (key TEXT PRIMARY KEY, value TEXT NOT "
             "NULL);"));
    std::optional<std::string> stored;
    {
      VX_ASSIGN_OR_RETURN(detail::Statement s,
                          prepare("SELECT value FROM schema_meta WHERE key = 'schema_version'"));
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (row) {
        VX_ASSIGN_OR_RETURN(std::string text, s.text(0));
        stored = std::move(text);
      }
    }
    // Zero when there is no usable version: the whole batch runs.
    const int64_t version = stored ? parse_version(*stored).value_or(0) : 0;
    if (version >= kSchemaVersion) return {};
    // The batch and its version row land together: a crash part-way must not
    // leave tables without a version, which no later open could repair.
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    if (version < 1) VX_TRY(exec(kSchemaV1));
    VX_TRY(exec(search_index::kSchema));
    {
      VX_ASSIGN_OR_RETURN(
          detail::Statement s,
          prepare("INSERT OR REPLACE INTO schema_meta(key, value) VALUES ('schema_version', ?1)"));
      s.bind(1, std::string_view(std::to_string(kSchemaVersion)));
      VX_TRY(s.run());
    }
    return tx.commit();
  });
}

Status Database::mark_initialized() {
  return detail::guarded([&]() -> Status {
    return exec("INSERT OR REPLACE INTO schema_meta(key, value) VALUES ('initialized', 'true')");
  });
}

namespace {

Result<std::optional<Json>> read_ui_preferences(detail::StatementCache& statements) {
  VX_ASSIGN_OR_RETURN(detail::Statement s,
                      statements.prepare("SELECT value FROM settings WHERE key = 'ui'"));
  VX_ASSIGN_OR_RETURN(bool row, s.step());
  if (!row) return std::optional<Json>();
  VX_ASSIGN_OR_RETURN(std::string text, s.text(0));
  VX_ASSIGN_OR_RETURN(Json value, parse_json_value(text));
  return std::optional<Json>(std::move(value));
}

}  // namespace

Result<std::optional<Json>> Database::get_preferences() {
  return detail::guarded(
      [&]() -> Result<std::optional<Json>> { return read_ui_preferences(*cache_); });
}

Result<std::optional<Json>> Database::read_saved_preferences(const std::filesystem::path& db_path) {
  return detail::guarded([&]() -> Result<std::optional<Json>> {
    std::error_code missing;
    if (!std::filesystem::exists(db_path, missing)) return std::optional<Json>();
    sqlite3* conn = nullptr;
    // No busy timeout: a file that is locked at this moment answers at once.
    int rc = sqlite3_open_v2(db_path.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      NativeError e =
          conn ? detail::last_error(conn) : NativeError::from_sqlite(sqlite3_errstr(rc));
      sqlite3_close_v2(conn);
      return e;
    }
    Result<std::optional<Json>> read = [&] {
      detail::StatementCache statements(conn);
      return read_ui_preferences(statements);
    }();
    sqlite3_close_v2(conn);
    return read;
  });
}

Status Database::save_preferences(const Json& prefs) {
  return detail::guarded([&]() -> Status {
    VX_TRY(check_document_depth(prefs));
    std::string text = dump_compact(prefs);
    VX_ASSIGN_OR_RETURN(detail::Statement s,
                        prepare("INSERT OR REPLACE INTO settings(key, value) VALUES ('ui', ?1)"));
    s.bind(1, std::string_view(text));
    // A selection or pane change is no change of the library, and must not
    // make each window list it again.
    commits_->preferences = true;
    struct Unmark {
      bool& flag;
      ~Unmark() { flag = false; }
    } unmark{commits_->preferences};
    return s.run();
  });
}

Result<WriteBatch> Database::begin_batch() {
  if (sqlite3_get_autocommit(conn_) == 0) {
    return NativeError::persistence("a write batch is already open on this library");
  }
  VX_TRY(exec("BEGIN DEFERRED"));
  return WriteBatch(conn_);
}

WriteBatch::~WriteBatch() {
  if (conn_) detail::exec(conn_, "ROLLBACK").ok();
}

Status WriteBatch::commit() {
  VX_TRY(detail::exec(conn_, "COMMIT"));
  conn_ = nullptr;
  return {};
}

std::string Database::describe_location() const {
  return "SQLite database at " + utf8::lossy(db_path_.native()) + " (attachments in " +
         utf8::lossy(attachments_dir_.native()) + ")";
}

}  // namespace vx
