#include "db/search_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "db/row_columns.h"
#include "db/store_internal.h"

namespace vx {

using detail::Statement;
using search_index::kBlockBytes;
using search_index::kSignatureBytes;
using search_index::kSlotsPerBlock;
using search_index::Signature;

namespace {

// Every notes column, then the rowid; without the content, NULL stands in its
// place, as SQLite would otherwise copy it out of every row.
const std::string& row_sql(bool with_content = true) {
  static const std::string whole =
      "SELECT " + detail::column_list<RawNoteRow>() + ", rowid FROM notes";
  static const std::string without_content =
      "SELECT " + detail::column_list<RawNoteRow>(detail::kContentColumn) + ", rowid FROM notes";
  return with_content ? whole : without_content;
}

// The rowid's column in row_sql().
int rowid_column() {
  static const int column = detail::column_count<RawNoteRow>();
  return column;
}

int64_t block_of(int64_t rowid) {
  return rowid >= 0 ? rowid / kSlotsPerBlock : -((-rowid - 1) / kSlotsPerBlock) - 1;
}

std::size_t slot_of(int64_t rowid) {
  return static_cast<std::size_t>(rowid - block_of(rowid) * kSlotsPerBlock);
}

// The signatures of the row a statement stands on: every bit when the row
// cannot be read or its content does not parse.
search_index::Signatures row_signatures(const Statement& s, std::string& text) {
  Result<NoteRowView> v = detail::read_note_row_view(s);
  if (!v.ok() || check_json(v->content_json)) return search_index::all_bits();
  search_index::search_text(v->title, v->plain_text, text);
  return search_index::signatures_of(text);
}

int64_t block_key(int64_t block, int kind) {
  return kind == 0 ? block : block + search_index::kKindKeyOffset;
}

bool all_set(const uint8_t* stored) {
  return search_index::may_contain(stored, search_index::all_bits()[0]);
}

// A read transaction, when none is open yet: the index and the rows it
// describes are then read from one snapshot.
Result<std::optional<detail::Transaction>> read_snapshot(sqlite3* conn) {
  if (!sqlite3_get_autocommit(conn)) return std::optional<detail::Transaction>();
  VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn));
  return std::optional<detail::Transaction>(std::move(tx));
}

// Visits rows given in ascending rowid order as all_notes() would fail on
// them: the content of each doubtful row is checked, and from the first
// that does not parse on nothing more is visited, that error the result.
// The other rows were read whole and checked when the index took them in,
// and no write has touched them since, so their text is not checked again.
// The caller's stop, asked every so many rows: a row costs far less than
// the call.
// Candidates past a quarter of the rowids are read in one pass over the table.
constexpr int64_t kDenseCandidates = 4;

class StopPoll {
 public:
  explicit StopPoll(const StopCheck& stop) : stop_(stop) {}
  Status check() {
    if (!stop_ || ++rows_ % kRowsBetween != 0 || !stop_()) return {};
    return stopped_listing();
  }

 private:
  static constexpr int kRowsBetween = 256;
  const StopCheck& stop_;
  int rows_ = 0;
};

class CheckedVisit {
 public:
  CheckedVisit(const std::vector<int64_t>& doubtful,
               const std::function<void(const NoteRowView&)>& visit)
      : next_(doubtful.begin()), end_(doubtful.end()), visit_(visit) {}

  // True when the row's content must be checked: it must then be read whole.
  bool doubtful(int64_t rowid) {
    while (next_ != end_ && *next_ < rowid) ++next_;
    return next_ != end_ && *next_ == rowid;
  }

  // Reads the row the statement stands on and visits it; a row that cannot
  // be read ends the scan with its error. A doubtful row must be read with
  // its content.
  Status operator()(int64_t rowid, const Statement& s, bool with_content) {
    const bool doubtful = this->doubtful(rowid);
    VX_ASSIGN_OR_RETURN(NoteRowView v, doubtful       ? detail::read_note_row_view(s)
                                       : with_content ? detail::read_known_note_row_view(s)
                                                      : detail::read_known_note_summary_view(s));
    if (unreadable_) return {};
    if (doubtful) {
      if (std::optional<JsonParseError> bad = check_json(v.content_json)) {
        unreadable_ = unreadable_content(v.id, *bad);
        return {};
      }
    }
    visit_(v);
    return {};
  }

  Status result() const {
    if (unreadable_) return *unreadable_;
    return {};
  }

 private:
  std::vector<int64_t>::const_iterator next_, end_;
  const std::function<void(const NoteRowView&)>& visit_;
  std::optional<NativeError> unreadable_;
};

}  // namespace

Status Database::refresh_search_index() {
  int64_t objects = 0, malformed = 0;
  bool pending = false;
  std::optional<std::string> format;
  {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(search_index::kSchemaObjectsSql));
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (row) {
      VX_ASSIGN_OR_RETURN(objects, s.int64(0));
    }
  }
  {
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare("SELECT value FROM schema_meta WHERE key = 'search_index'"));
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (row) {
      VX_ASSIGN_OR_RETURN(format, s.opt_text(0));
    }
  }
  const bool complete = objects == search_index::kSchemaObjects;
  if (complete) {
    {
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("SELECT count(*) FROM note_search_blocks WHERE "
                                  "typeof(signatures) != 'blob' OR length(signatures) != " +
                                  std::to_string(kBlockBytes)));
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (row) {
        VX_ASSIGN_OR_RETURN(malformed, s.int64(0));
      }
    }
    VX_ASSIGN_OR_RETURN(Statement s, prepare("SELECT 1 FROM note_search_pending LIMIT 1"));
    VX_ASSIGN_OR_RETURN(pending, s.step());
  }
  const bool trusted = complete && format == search_index::kFormat && malformed == 0;
  if (trusted && !pending) return {};
  VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
  if (trusted) {
    VX_TRY(index_pending_notes());
  } else {
    // Missing triggers may have let writes pass unrecorded: start afresh.
    VX_TRY(exec(search_index::kSchema));
    VX_TRY(rebuild_search_index());
  }
  return tx.commit();
}

Result<std::vector<int64_t>> Database::pending_note_rowids() {
  std::vector<int64_t> pending;
  VX_ASSIGN_OR_RETURN(Statement s, prepare("SELECT note_rowid FROM note_search_pending"));
  while (true) {
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (!row) break;
    VX_ASSIGN_OR_RETURN(int64_t rowid, s.int64(0));
    pending.push_back(rowid);
  }
  return pending;
}

Status Database::index_pending_notes() {
  VX_ASSIGN_OR_RETURN(std::vector<int64_t> pending, pending_note_rowids());
  if (pending.empty()) return {};
  std::vector<NoteSignature> signatures;
  signatures.reserve(pending.size());
  std::string text;
  for (int64_t rowid : pending) {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(row_sql() + " WHERE rowid = ?1"));
    s.bind(1, rowid);
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    // A deleted row keeps no bits: nothing is read for it.
    signatures.push_back({rowid, row ? row_signatures(s, text) : search_index::Signatures{}});
  }
  VX_TRY(write_signatures(signatures));
  return exec("DELETE FROM note_search_pending");
}

Status Database::rebuild_search_index() {
  VX_TRY(exec("DELETE FROM note_search_blocks"));
  std::vector<NoteSignature> signatures;
  {
    std::string text;
    VX_ASSIGN_OR_RETURN(Statement s, prepare(row_sql()));
    while (true) {
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) break;
      VX_ASSIGN_OR_RETURN(int64_t rowid, s.int64(rowid_column()));
      signatures.push_back({rowid, row_signatures(s, text)});
    }
  }
  VX_TRY(write_signatures(signatures));
  VX_TRY(exec("DELETE FROM note_search_pending"));
  VX_ASSIGN_OR_RETURN(
      Statement s,
      prepare("INSERT OR REPLACE INTO schema_meta(key, value) VALUES ('search_index', ?1)"));
  s.bind(1, search_index::kFormat);
  return s.run();
}

Status Database::write_signatures(const std::vector<NoteSignature>& signatures) {
  std::vector<uint8_t> block(kBlockBytes);
  for (int kind = 0; kind < 2; ++kind) {
    for (std::size_t i = 0; i < signatures.size();) {
      const int64_t number = block_of(signatures[i].rowid);
      const int64_t key = block_key(number, kind);
      {
        VX_ASSIGN_OR_RETURN(Statement s,
                            prepare("SELECT signatures FROM note_search_blocks WHERE block = ?1"));
        s.bind(1, key);
        VX_ASSIGN_OR_RETURN(bool row, s.step());
        std::span<const uint8_t> stored = row ? s.blob(0) : std::span<const uint8_t>();
        if (stored.size() == kBlockBytes) {
          std::memcpy(block.data(), stored.data(), kBlockBytes);
        } else {
          // A block of another size says nothing reliable: its other notes
          // are read by every search until they are written again.
          std::fill(block.begin(), block.end(), row ? uint8_t{0xff} : uint8_t{0});
        }
      }
      for (; i < signatures.size() && block_of(signatures[i].rowid) == number; ++i) {
        std::memcpy(block.data() + slot_of(signatures[i].rowid) * kSignatureBytes,
                    signatures[i].bits[kind].data(), kSignatureBytes);
      }
      VX_ASSIGN_OR_RETURN(Statement s, prepare("INSERT OR REPLACE INTO note_search_blocks(block, "
                                               "signatures) VALUES (?1, ?2)"));
      s.bind(1, key).bind_blob(2, block.data(), block.size());
      VX_TRY(s.run());
    }
  }
  return {};
}

Result<std::vector<int64_t>> Database::rows_that_may_hold(std::span<const uint8_t> signature,
                                                          int kind,
                                                          std::vector<int64_t>& doubtful) {
  Signature wanted{};
  std::memcpy(wanted.data(), signature.data(), std::min(signature.size(), kSignatureBytes));
  std::vector<int64_t> rows;
  doubtful.clear();
  {
    VX_ASSIGN_OR_RETURN(Statement s, prepare("SELECT block, signatures FROM note_search_blocks "
                                             "WHERE block >= ?1 AND block < ?2"));
    s.bind(1, kind == 0 ? std::numeric_limits<int64_t>::min() : search_index::kKindKeyOffset / 2);
    s.bind(2, kind == 0 ? search_index::kKindKeyOffset / 2 : std::numeric_limits<int64_t>::max());
    while (true) {
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) break;
      VX_ASSIGN_OR_RETURN(int64_t key, s.int64(0));
      const int64_t first = (key - block_key(0, kind)) * kSlotsPerBlock;
      std::span<const uint8_t> stored = s.blob(1);
      const bool whole = stored.size() == kBlockBytes;
      for (int64_t slot = 0; slot < kSlotsPerBlock; ++slot) {
        const uint8_t* at = stored.data() + slot * kSignatureBytes;
        if (whole && !search_index::may_contain(at, wanted)) continue;
        rows.push_back(first + slot);
        if (!whole || all_set(at)) doubtful.push_back(first + slot);
      }
    }
  }
  // The pending rows are unknown: candidates, and doubtful.
  VX_ASSIGN_OR_RETURN(std::vector<int64_t> pending, pending_note_rowids());
  auto merge = [&](std::vector<int64_t>& into) {
    std::size_t before = into.size();
    into.insert(into.end(), pending.begin(), pending.end());
    std::inplace_merge(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(before),
                       into.end());
    into.erase(std::unique(into.begin(), into.end()), into.end());
  };
  if (!pending.empty()) {
    merge(rows);
    merge(doubtful);
  }
  return rows;
}

Status Database::scan_notes(const std::function<void(const NoteRowView&)>& visit, bool with_content,
                            const StopCheck& stop) {
  StopPoll poll(stop);
  VX_ASSIGN_OR_RETURN(std::optional<detail::Transaction> snapshot, read_snapshot(conn_));
  // Only the rows the index cannot vouch for have their content checked.
  std::vector<int64_t> doubtful;
  VX_ASSIGN_OR_RETURN(std::vector<int64_t> ignored,
                      rows_that_may_hold(search_index::all_bits()[0], 0, doubtful));
  CheckedVisit checked(doubtful, visit);
  VX_ASSIGN_OR_RETURN(Statement s, prepare(row_sql(with_content)));
  while (true) {
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (!row) break;
    VX_TRY(poll.check());
    VX_ASSIGN_OR_RETURN(int64_t rowid, s.int64(rowid_column()));
    if (!with_content && checked.doubtful(rowid)) {
      VX_ASSIGN_OR_RETURN(Statement whole, prepare(row_sql() + " WHERE rowid = ?1"));
      whole.bind(1, rowid);
      VX_ASSIGN_OR_RETURN(bool found, whole.step());
      if (found) VX_TRY(checked(rowid, whole, true));
      continue;
    }
    VX_TRY(checked(rowid, s, with_content));
  }
  return checked.result();
}

Status Database::scan_notes_holding(std::string_view needle,
                                    const std::function<void(const NoteRowView&)>& visit,
                                    bool with_content, const StopCheck& stop) {
  std::optional<int> kind = search_index::kind_for(needle);
  if (!kind) return scan_notes(visit, with_content, stop);
  StopPoll poll(stop);
  VX_ASSIGN_OR_RETURN(std::optional<detail::Transaction> snapshot, read_snapshot(conn_));
  std::vector<int64_t> doubtful;
  VX_ASSIGN_OR_RETURN(
      std::vector<int64_t> candidates,
      rows_that_may_hold(search_index::signature_of(needle, *kind), *kind, doubtful));
  CheckedVisit checked(doubtful, visit);
  // Read as the whole scan reads: the same errors in the same order, and a
  // doubtful row with its content.
  auto visit_row = [&](int64_t rowid, const Statement& s) -> Status {
    if (with_content || !checked.doubtful(rowid)) return checked(rowid, s, with_content);
    VX_ASSIGN_OR_RETURN(Statement whole, prepare(row_sql() + " WHERE rowid = ?1"));
    whole.bind(1, rowid);
    VX_ASSIGN_OR_RETURN(bool found, whole.step());
    if (found) VX_TRY(checked(rowid, whole, true));
    return {};
  };
  int64_t span = 0;
  {
    VX_ASSIGN_OR_RETURN(Statement bounds, prepare("SELECT min(rowid), max(rowid) FROM notes"));
    VX_ASSIGN_OR_RETURN(bool row, bounds.step());
    if (row && bounds.column_type(0) == SQLITE_INTEGER) {
      VX_ASSIGN_OR_RETURN(int64_t low, bounds.int64(0));
      VX_ASSIGN_OR_RETURN(int64_t high, bounds.int64(1));
      span = high - low + 1;
    }
  }
  if (static_cast<int64_t>(candidates.size()) * kDenseCandidates >= span) {
    // Most rows may hold the term: one pass over the table, skipping the
    // others, costs less than a seek for each.
    VX_ASSIGN_OR_RETURN(Statement s, prepare(row_sql(with_content)));
    auto next = candidates.begin();
    while (next != candidates.end()) {
      VX_TRY(poll.check());
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) break;
      VX_ASSIGN_OR_RETURN(int64_t rowid, s.int64(rowid_column()));
      while (next != candidates.end() && *next < rowid) ++next;
      if (next == candidates.end() || *next != rowid) continue;
      VX_TRY(visit_row(rowid, s));
    }
    return checked.result();
  }
  for (int64_t rowid : candidates) {
    VX_TRY(poll.check());
    VX_ASSIGN_OR_RETURN(Statement s, prepare(row_sql(with_content) + " WHERE rowid = ?1"));
    s.bind(1, rowid);
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (!row) continue;
    VX_TRY(visit_row(rowid, s));
  }
  return checked.result();
}

}  // namespace vx
