#pragma once

// Helpers shared by the files that implement Database: statements, the
// statement cache, transactions, row readers and the exception guard.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vx/database.h"
#include "vx/error.h"
#include "vx/json.h"
#include "vx/records.h"

namespace vx {

// The columns of a notes row, as owned strings or as views of the row.
template <class Text>
struct NoteColumns {
  Text id;
  Text folder_id;
  Text title;
  Text content_json;
  int64_t content_version = 0;
  Text plain_text;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  int64_t revision = 0;
  std::optional<int64_t> archived_at;
  std::optional<int64_t> trashed_at;
};

// One notes row as read, before its content is parsed.
struct RawNoteRow : NoteColumns<std::string> {
  // Parses the content; unreadable JSON is a "persistence" error naming the note.
  Result<Note> into_note() &&;
};

// One notes row seen in place during a scan; the views are valid only inside
// the scan's callback.
struct NoteRowView : NoteColumns<std::string_view> {
  bool in_trash() const { return trashed_at.has_value(); }
  bool archived() const { return archived_at.has_value() && !trashed_at.has_value(); }
  bool active() const { return !archived_at.has_value() && !trashed_at.has_value(); }
};

// The note record's text from the row in place, its stored content copied as
// it is.
void append_json_text(std::string& out, const NoteRowView& v);
// The attachment record's text with `data`, encoded, as its dataBase64 in
// place of the record's own.
void append_json_text(std::string& out, const PortableAttachment& v, std::span<const uint8_t> data);

// The error for a note whose stored content does not parse.
NativeError unreadable_content(std::string_view note_id, const JsonParseError& e);

// The error of a listing its caller stopped.
inline NativeError stopped_listing() {
  return NativeError::cancelled("The listing was stopped: a newer one took its place");
}

// Content as stored: compact JSON, object keys in ascending byte order.
inline std::string write_content(const Json& content) {
  return dump_compact(content);
}

namespace detail {

// Test seam: run by save_note between its revision read and its update, so
// that a test can write the row in between as another connection would.
inline std::function<void()> after_revision_read;

// Prepared statements kept for reuse, keyed by their SQL text.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* conn) : conn_(conn) {}
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  Result<Statement> prepare(std::string_view sql);
  void give_back(const std::string& sql, sqlite3_stmt* stmt);

 private:
  sqlite3* conn_;
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>> idle_;
};

class Statement {
 public:
  Statement(sqlite3* conn, sqlite3_stmt* stmt, StatementCache* cache, std::string sql);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  Statement& bind(int index, int64_t value);
  Statement& bind(int index, std::nullptr_t);
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind(int index, const std::optional<std::string_view>& text);
  Statement& bind(int index, const std::optional<int64_t>& value);
  Statement& bind_blob(int index, const void* data, std::size_t size);

  // True when a row is ready; false when done. Bind failures surface here.
  Result<bool> step();
  // Steps to the end; for statements that return no rows.
  Status run();
  // Rows changed by the last write on the connection.
  int64_t changes() const;

  int column_type(int col) const { return sqlite3_column_type(stmt_, col); }
  // Strict readers: a value of another storage class, or text that is not
  // valid UTF-8, is a database error.
  Result<std::string> text(int col) const;
  // Like text(), without a copy; valid until the next step.
  Result<std::string_view> text_view(int col) const;
  // Like text_view() without the UTF-8 check, for a value already known to
  // be valid.
  Result<std::string_view> known_text_view(int col) const;
  Result<int64_t> int64(int col) const;
  Result<std::optional<std::string>> opt_text(int col) const;
  Result<std::optional<int64_t>> opt_int64(int col) const;
  // The bytes of a blob (or of any value as SQLite converts it); valid until
  // the next step.
  std::span<const uint8_t> blob(int col) const {
    const void* data = sqlite3_column_blob(stmt_, col);
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col));
    return {static_cast<const uint8_t*>(data), data ? size : 0};
  }

 private:
  NativeError column_error(int col, std::string_view what) const;

  sqlite3* conn_;
  sqlite3_stmt* stmt_;
  StatementCache* cache_;  // null: finalised on destruction
  std::string sql_;
  std::optional<NativeError> bind_error_;
};

// A deferred transaction, rolled back unless committed. Begun inside an open
// one (a write batch), it is a savepoint of it: its writes still go or stay
// together, and commit only with the batch.
class Transaction {
 public:
  static Result<Transaction> begin(sqlite3* conn);
  Transaction(Transaction&& other) noexcept : conn_(other.conn_), nested_(other.nested_) {
    other.conn_ = nullptr;
  }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Status commit();
  bool nested() const { return nested_; }

 private:
  Transaction(sqlite3* conn, bool nested) : conn_(conn), nested_(nested) {}
  sqlite3* conn_;
  bool nested_;
};

Status exec(sqlite3* conn, std::string_view sql);
NativeError last_error(sqlite3* conn);

Result<Folder> read_folder_row(const Statement& s);
Result<RawNoteRow> map_raw_note_row(const Statement& s);
Result<NoteRowView> read_note_row_view(const Statement& s);
// A row whose text the search index has vouched for: read without checking
// its UTF-8 again.
Result<NoteRowView> read_known_note_row_view(const Statement& s);
// The same for a row read without its stored content: `content_json` is left
// empty.
Result<NoteRowView> read_known_note_summary_view(const Statement& s);
Result<Attachment> read_attachment_row(const Statement& s);
Result<NoteAttachmentLink> read_link_row(const Statement& s);

// The whole regular file, or the IO error that stopped the read.
Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);
// The whole file, or none when it cannot be read for any reason.
std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path);

// Runs `f`, turning any exception from the JSON, SQLite or file layers into
// the store's error, so that none escapes a store method.
template <class F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const nlohmann::json::exception& e) {
    return NativeError::from_json(e.what());
  } catch (const std::filesystem::filesystem_error& e) {
    return NativeError::from_io(e.code().message());
  } catch (const std::bad_alloc&) {
    return NativeError::persistence("out of memory");
  } catch (const std::exception& e) {
    return NativeError::persistence(e.what());
  }
}

}  // namespace detail

// Reads every row of a query with `read_row`.
template <class T, class F>
Result<std::vector<T>> collect_rows(detail::Statement& s, F read_row) {
  std::vector<T> rows;
  while (true) {
    VX_ASSIGN_OR_RETURN(bool has_row, s.step());
    if (!has_row) break;
    VX_ASSIGN_OR_RETURN(T row, read_row(s));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace vx
