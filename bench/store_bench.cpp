// Store benchmark: fills a library of 100 000 rich notes over about 100
// folders, then times the store's reads against the bare SQLite query that
// reads the same columns from the same file, and the latency of writes. The
// last line printed is one JSON object with every figure.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "portable_figures.h"
#include "record_trees.h"
#include "text/plain_text.h"
#include "vx/database.h"
#include "vx/uuid.h"

namespace {

using Clock = std::chrono::steady_clock;
using vx::Json;

constexpr int kNotes = 100000;
constexpr int kTopFolders = 10;
constexpr int kChildFolders = 9;  // per top-level folder; plus the Inbox: 101 folders
constexpr int kRepeats = 5;
constexpr int kSaves = 1000;
constexpr int kCreates = 2000;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds of one call alone; freeing its result is not counted.
template <class F>
double time_call(F& run) {
  // The result has a name so that it lives until the elapsed time has been computed; as an unnamed
  // temporary it would be destroyed while the clock still ran. The callable must therefore return
  // a value, not void.
  auto start = Clock::now();
  [[maybe_unused]] auto result = run();
  return ms_since(start);
}

// Words for the documents; a few carry accents, as real notes do.
const char* const kWords[] = {
    "meeting",  "project",    "plan",      "review",   "design",     "notes",    "client",
    "draft",    "launch",     "roadmap",   "quarter",  "release",    "feature",  "team",
    "schedule", "research",   "idea",      "follow",   "up",         "with",     "the",
    "a",        "and",        "for",       "on",       "in",         "to",       "of",
    "next",     "week",       "customer",  "feedback", "summary",    "action",   "items",
    "owner",    "deadline",   "priority",  "estimate", "scope",      "risk",     "dependency",
    "question", "answer",     "decision",  "context",  "background", "goal",     "metric",
    "result",   "experiment", "prototype", "sketch",   "outline",    "chapter",  "reading",
    "recipe",   "garden",     "travel",    "packing",  "list",       "groceries"};
const char* const kAccented[] = {"café", "naïve", "Zürich", "façade", "Straße", "résumé"};

// Builds random rich documents from one seeded engine. Each choice goes through `pick`, so the
// same seed and the same order of calls give the same documents; adding or moving a draw changes
// everything generated after it.
class DocMaker {
 public:
  explicit DocMaker(unsigned seed) : rng_(seed) {}

  // Joins n words with single spaces; n = 0 gives an empty string. With accents on, about one word
  // in twelve comes from the accented list. With accents off, that draw is not made at all, so the
  // flag also changes the random sequence.
  std::string words(int n, bool accents) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      if (i) out += ' ';
      if (accents && pick(12) == 0) {
        out += kAccented[pick(std::size(kAccented))];
      } else {
        out += kWords[pick(std::size(kWords))];
      }
    }
    return out;
  }

  Json text(const std::string& t) { return {{"type", "text"}, {"text", t}}; }

  // Starts with 8 to 21 words, adds bold text in half of the cases and a link in a quarter, and
  // closes with 4 to 11 words and a full stop. The space after the first run and before the last
  // keeps their words apart from what lies between.
  Json paragraph(bool accents) {
    Json content = Json::array();
    content.push_back(text(words(8 + static_cast<int>(pick(14)), accents) + " "));
    if (pick(2) == 0) {
      content.push_back({{"type", "text"},
                         {"text", words(2, accents)},
                         {"marks", Json::array({{{"type", "bold"}}})}});
    }
    if (pick(4) == 0) {
      content.push_back(
          {{"type", "text"},
           {"text", "link"},
           {"marks", Json::array({{{"type", "link"},
                                   {"attrs",
                                    {{"href", "https://example.com/" + words(1, false)},
                                     {"target", "_blank"},
                                     {"rel", "noopener noreferrer nofollow"},
                                     {"class", nullptr}}}}})}});
    }
    content.push_back(text(" " + words(4 + static_cast<int>(pick(8)), accents) + "."));
    return {{"type", "paragraph"}, {"content", content}};
  }

  Json item(const char* type, bool accents, bool checked) {
    Json node = {{"type", type},
                 {"content", Json::array({{{"type", "paragraph"},
                                           {"content", Json::array({text(words(5, accents))})}}})}};
    // Compared as a std::string because comparing two `const char*` would compare addresses. For
    // other item types `checked` is ignored.
    if (std::string(type) == "taskItem") node["attrs"] = {{"checked", checked}};
    return node;
  }

  // A document of about 1-2 KB of JSON.
  Json document(bool accents) {
    // Heading, paragraph, one of four equally likely blocks (bullet list, task list, code block, 2
    // by 2 table), then one to four more paragraphs.
    Json blocks = Json::array();
    blocks.push_back({{"type", "heading"},
                      {"attrs", {{"level", 2}}},
                      {"content", Json::array({text(words(3, accents))})}});
    blocks.push_back(paragraph(accents));
    switch (pick(4)) {
      case 0: {
        Json items = Json::array();
        for (int i = 0; i < 3; ++i) items.push_back(item("listItem", accents, false));
        blocks.push_back({{"type", "bulletList"}, {"content", items}});
        break;
      }
      case 1: {
        Json items = Json::array();
        for (int i = 0; i < 3; ++i) items.push_back(item("taskItem", accents, pick(2) == 0));
        blocks.push_back({{"type", "taskList"}, {"content", items}});
        break;
      }
      case 2:
        blocks.push_back(
            {{"type", "codeBlock"},
             {"attrs", {{"language", "text"}}},
             {"content", Json::array({text("step 1\nstep 2\n  " + words(4, false))})}});
        break;
      default: {
        Json rows = Json::array();
        // Row 0 holds the header cells, row 1 the ordinary ones.
        for (int r = 0; r < 2; ++r) {
          Json cells = Json::array();
          for (int c = 0; c < 2; ++c) {
            cells.push_back(
                {{"type", r == 0 ? "tableHeader" : "tableCell"},
                 {"attrs", {{"colspan", 1}, {"rowspan", 1}, {"colwidth", nullptr}}},
                 {"content",
                  Json::array({{{"type", "paragraph"},
                                {"content", Json::array({text(words(2, accents))})}}})}});
          }
          rows.push_back({{"type", "tableRow"}, {"content", cells}});
        }
        blocks.push_back({{"type", "table"}, {"content", rows}});
      }
    }
    int extra = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < extra; ++i) blocks.push_back(paragraph(accents));
    return {{"type", "doc"}, {"content", blocks}};
  }

  // Even draw from 0 to n - 1. n must be at least 1, since 0 - 1 wraps to the largest size_t and
  // the result would then be no valid index.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

 private:
  std::mt19937_64 rng_;
};

// folder_ids is in order of insertion: the Inbox, then each top-level folder followed by its nine
// children, so top_ids[3] is also folder_ids[31]. json_bytes sums the document text of all notes
// for the average.
struct Library {
  std::vector<std::string> folder_ids;  // [0] is the Inbox
  std::vector<std::string> top_ids;
  std::vector<std::string> note_ids;
  double json_bytes = 0;
};

// sqlite3_step reports success as SQLITE_ROW or SQLITE_DONE, not SQLITE_OK, so all three pass. Any
// other code ends the program.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Writes the rows directly in one transaction: the store writes one note per
// commit, which would make the fill itself the longest part of the run.
Library fill(const std::filesystem::path& file) {
  // The tables must already exist: this opens the file with plain SQLite and creates none. Ids are
  // collected as rows are inserted, so later parts can pick existing notes and folders without
  // querying for them.
  Library lib;
  sqlite3* db = nullptr;
  check(sqlite3_open(file.c_str(), &db), db, "open");
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* folder = nullptr;
  // No column names are given, so the values must follow the column order of the table. A change
  // to the schema has to be repeated here and in the insert for notes.
  check(sqlite3_prepare_v2(db, "INSERT INTO folders VALUES (?1, ?2, ?3, ?4, 1, 1, ?5)", -1, &folder,
                           nullptr),
        db, "prepare folder");
  auto add_folder = [&](const std::string& id, const std::string* parent, const std::string& name,
                        int order, bool inbox) {
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the strings need not outlive
    // the call. The "inbox" literal below exists for the whole run and can be bound as static.
    sqlite3_bind_text(folder, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    if (parent) {
      sqlite3_bind_text(folder, 2, parent->c_str(), -1, SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(folder, 2);
    }
    sqlite3_bind_text(folder, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(folder, 4, order);
    if (inbox) {
      sqlite3_bind_text(folder, 5, "inbox", -1, SQLITE_STATIC);
    } else {
      sqlite3_bind_null(folder, 5);
    }
    check(sqlite3_step(folder), db, "insert folder");
    // A statement must be reset before it is bound again. Reset keeps the old bindings, which is
    // why the optional columns are set to null explicitly; otherwise a folder without a parent
    // would inherit the one bound before it.
    sqlite3_reset(folder);
    lib.folder_ids.push_back(id);
  };
  add_folder("inbox", nullptr, "Inbox", 0, true);
  for (int t = 0; t < kTopFolders; ++t) {
    std::string top = vx::new_uuid_v4();
    // The parent row goes in before its children, whose parent_id names it.
    add_folder(top, nullptr, "Area " + std::to_string(t), t + 1, false);
    lib.top_ids.push_back(top);
    for (int c = 0; c < kChildFolders; ++c) {
      add_folder(vx::new_uuid_v4(), &top, "Topic " + std::to_string(c), c, false);
    }
  }
  sqlite3_finalize(folder);

  sqlite3_stmt* note = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO notes VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8, ?9, ?10)",
                           -1, &note, nullptr),
        db, "prepare note");
  DocMaker maker(42);
  for (int i = 0; i < kNotes; ++i) {
    bool accents = maker.pick(10) == 0;
    Json doc = maker.document(accents);
    std::string json = vx::dump_compact(doc);
    // Derived from the same tree as the JSON text, so the two columns of a note agree.
    std::string plain = vx::derive_plain_text(doc);
    std::string title = maker.words(2 + static_cast<int>(maker.pick(4)), accents);
    // The cast matters because toupper is undefined for negative char values. Every word in both
    // lists begins with an ASCII letter, so changing the first byte never splits a UTF-8
    // character.
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    std::string id = vx::new_uuid_v4();
    const std::string& folder_id = lib.folder_ids[maker.pick(lib.folder_ids.size())];
    // Notes are created one minute apart, about 69 days in all, but updated up to some 16 minutes
    // after that. Neighbouring notes thus overlap in update time, and a sort by it has real work
    // to do.
    int64_t created = 1700000000000LL + i * 60000LL;
    sqlite3_bind_text(note, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(note, 2, folder_id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(note, 3, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(note, 4, json.c_str(), static_cast<int>(json.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(note, 5, plain.c_str(), static_cast<int>(plain.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(note, 6, created);
    sqlite3_bind_int64(note, 7, created + static_cast<int64_t>(maker.pick(1000000)));
    sqlite3_bind_int64(note, 8, 1 + static_cast<int64_t>(maker.pick(5)));
    // One draw decides both columns: about 5% of notes are archived, another 5% trashed, and none
    // are both.
    std::size_t state = maker.pick(20);
    if (state == 0) {
      sqlite3_bind_int64(note, 9, created + 1);
    } else {
      sqlite3_bind_null(note, 9);
    }
    if (state == 1) {
      sqlite3_bind_int64(note, 10, created + 2);
    } else {
      sqlite3_bind_null(note, 10);
    }
    check(sqlite3_step(note), db, "insert note");
    sqlite3_reset(note);
    lib.note_ids.push_back(id);
    lib.json_bytes += static_cast<double>(json.size());
  }
  sqlite3_finalize(note);
  // The transaction is committed and this connection closed before main opens the library through
  // the store, which then sees all the rows.
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  return lib;
}

// Steps through a query and touches every column, as a reader must.
std::size_t bare_read(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
  // The sum has little meaning of its own; returning it gives each value read a use. Text adds its
  // length, other values their lowest bit, and NULL reads as 0. The text is fetched before its
  // byte count, so that the count is for the UTF-8 form.
  std::size_t bytes = 0;
  int columns = sqlite3_column_count(s);
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(s, c) == SQLITE_TEXT) {
        sqlite3_column_text(s, c);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c));
      } else {
        bytes += static_cast<std::size_t>(sqlite3_column_int64(s, c) & 1);
      }
    }
  }
  sqlite3_finalize(s);
  return bytes;
}

constexpr const char* kBareFolders =
    "SELECT id, parent_id, name, sibling_order, created_at, updated_at, protected_role FROM "
    "folders";
constexpr const char* kBareNotes =
    "SELECT id, folder_id, title, content_json, content_version, plain_text, created_at, "
    "updated_at, revision, archived_at, trashed_at FROM notes";

struct Figure {
  std::string name;
  double store_ms;
  double bare_ms;
};

// The store call and the bare query, alternated; the best of the runs of
// each, which is the least disturbed by other work on the machine.
template <class S, class B>
Figure measure(std::string name, S store, B bare) {
  // Both start at 1e300 so that the first run always replaces them. Taking turns within a round
  // spreads a slow spell of the machine over both sides instead of charging it to one.
  Figure f{std::move(name), 1e300, 1e300};
  for (int i = 0; i < kRepeats; ++i) {
    f.bare_ms = std::min(f.bare_ms, time_call(bare));
    f.store_ms = std::min(f.store_ms, time_call(store));
  }
  return f;
}

// Unwraps a result by moving the value out, or prints the error under the given name and ends the
// program, so callers need no error path.
template <class T>
T must(vx::Result<T>&& r, const char* what) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.error().display().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

}  // namespace

int main(int argc, char** argv) {
  // The process id keeps the default directories of two simultaneous runs apart. A directory named
  // on the command line is deleted with all its contents here and again at the end, so it must be
  // one made for the benchmark.
  std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1])
                                       : std::filesystem::temp_directory_path() /
                                             ("vexalune-bench-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::path file = dir / "vexalune.db";
  { vx::Database created = must(vx::Database::open(file, dir / "attachments"), "open"); }
  auto fill_start = Clock::now();
  // The store opened and closed the file just above to create its tables; the direct inserts
  // depend on that.
  Library lib = fill(file);
  std::printf("filled %d notes in %zu folders (%.0f bytes of document JSON on average) in %.1f s\n",
              kNotes, lib.folder_ids.size(), lib.json_bytes / kNotes, ms_since(fill_start) / 1000);

  vx::Database db = must(vx::Database::open(file, dir / "attachments"), "open");
  sqlite3* bare = nullptr;
  check(sqlite3_open(file.c_str(), &bare), bare, "open bare");

  vx::NoteSort by_date{"updatedAt", "desc"};
  vx::NoteQuery all{vx::NoteScope::all(), std::nullopt, std::nullopt, by_date};
  vx::NoteQuery folder{vx::NoteScope::folder(lib.top_ids[3]), std::nullopt, std::nullopt, by_date};
  // Generated words are lower case except for the first letter of a title, so this capitalised
  // term finds notes only if the search ignores case.
  vx::NoteQuery search{vx::NoteScope::all(), std::string("Prototype Sketch"), std::string("all"),
                       by_date};
  vx::NoteQuery by_title{vx::NoteScope::all(), std::nullopt, std::nullopt, {"title", "asc"}};

  std::size_t listed_all = 0, listed_folder = 0, listed_search = 0, listed_title = 0;
  auto bare_list = [&] { return bare_read(bare, kBareFolders) + bare_read(bare, kBareNotes); };
  auto bare_snapshot = [&] {
    // The list's two tables plus the attachment tables, to match a snapshot of the whole library.
    return bare_list() +
           bare_read(bare,
                     "SELECT id, original_name, media_type, byte_length, owned_relative_path, "
                     "created_at, checksum FROM attachments") +
           bare_read(bare, "SELECT note_id, attachment_id FROM note_attachments");
  };
  // Returns a callable that keeps references to the query and the counter, so both must be
  // variables that outlive the measurement, not temporaries. The callable hands back its list so
  // that time_call frees it after the clock has stopped.
  auto list = [&](const vx::NoteQuery& q, std::size_t& count) {
    return [&db, &q, &count] {
      std::vector<vx::NoteSummary> r = must(db.list_notes(q), "list");
      count = r.size();
      return r;
    };
  };
  std::vector<Figure> figures;
  figures.push_back(measure("list_all", list(all, listed_all), bare_list));
  figures.push_back(measure("list_folder", list(folder, listed_folder), bare_list));
  figures.push_back(measure("list_search", list(search, listed_search), bare_list));
  figures.push_back(measure("list_all_by_title", list(by_title, listed_title), bare_list));
  figures.push_back(measure(
      "counts", [&] { return must(db.counts(), "counts"); }, bare_list));
  figures.push_back(measure(
      "snapshot", [&] { return must(db.snapshot(), "snapshot"); }, bare_snapshot));
  // The All Notes list again beside a bare read that maps the file as the
  // store's connection does, so that the ratio shows the store's own work.
  sqlite3* mapped = nullptr;
  check(sqlite3_open(file.c_str(), &mapped), mapped, "open mapped");
  // 1073741824 bytes is 1 GiB, the upper limit on how much of the file this connection maps.
  check(sqlite3_exec(mapped, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr), mapped,
        "mmap");
  figures.push_back(measure("list_all_vs_mapped", list(all, listed_all), [&] {
    return bare_read(mapped, kBareFolders) + bare_read(mapped, kBareNotes);
  }));
  std::printf("listed: all %zu, folder scope %zu, search %zu\n", listed_all, listed_folder,
              listed_search);
  for (const Figure& f : figures) {
    std::printf("%-18s store %8.1f ms   bare query %8.1f ms   ratio %5.2f\n", f.name.c_str(),
                f.store_ms, f.bare_ms, f.store_ms / f.bare_ms);
  }

  // A search matching about 2% of notes: the store's answer beside a bare
  // LIKE scan and a bare full-text (FTS5 trigram) query of the same rows.
  const std::string term = "prototype sketch";
  // The term is pasted straight into the SQL here and in the full-text query, so it must contain
  // no quotes or LIKE wildcards. The leading % rules out an index, so every note is scanned.
  std::string like_sql = std::string(kBareNotes) + " WHERE title LIKE '%" + term +
                         "%' OR plain_text LIKE '%" + term + "%'";
  std::filesystem::path fts_file = dir / "fts.db";
  sqlite3* fts = nullptr;
  check(sqlite3_open(fts_file.c_str(), &fts), fts, "open fts");
  auto fts_start = Clock::now();
  // Each text is stored under its note's rowid, which is what the query joins on. The newline from
  // char(10) stops the phrase from matching across the end of a title and the start of the text.
  // The library stays attached to this connection for the later query.
  check(sqlite3_exec(fts,
                     ("ATTACH '" + file.string() +
                      "' AS lib; CREATE VIRTUAL TABLE texts USING fts5(body, tokenize = "
                      "'trigram'); INSERT INTO texts(rowid, body) SELECT rowid, title || char(10) "
                      "|| plain_text FROM lib.notes;")
                         .c_str(),
                     nullptr, nullptr, nullptr),
        fts, "build fts");
  double fts_build_ms = ms_since(fts_start);
  // The inner double quotes make the term one phrase, space included, instead of two separate
  // words. It returns the same eleven columns as the LIKE scan, so both read equal rows.
  std::string fts_sql =
      "SELECT n.id, n.folder_id, n.title, n.content_json, n.content_version, n.plain_text, "
      "n.created_at, n.updated_at, n.revision, n.archived_at, n.trashed_at FROM texts JOIN "
      "lib.notes n ON n.rowid = texts.rowid WHERE texts MATCH '\"" +
      term + "\"'";
  vx::NoteQuery term_query{vx::NoteScope::all(), term, std::string("all"), by_date};
  std::size_t term_hits = 0;
  Figure search_like = measure("search_vs_like", list(term_query, term_hits),
                               [&] { return bare_read(bare, like_sql.c_str()); });
  Figure search_fts = measure("search_vs_fts", list(term_query, term_hits),
                              [&] { return bare_read(fts, fts_sql.c_str()); });
  sqlite3_close(fts);
  std::filesystem::remove(fts_file);
  // The same store query was measured beside each bare query, so this is the best of ten runs.
  double search_ms = std::min(search_like.store_ms, search_fts.store_ms);
  std::printf(
      "search \"%s\" (%zu notes, %.1f%%)   store %6.1f ms   bare LIKE %7.1f ms   bare FTS5 "
      "trigram %6.1f ms (its index built in %.0f ms)\n",
      term.c_str(), term_hits, 100.0 * static_cast<double>(term_hits) / kNotes, search_ms,
      search_like.bare_ms, search_fts.bare_ms, fts_build_ms);

  // The All Notes list as the JSON text of a reply: through the JSON tree,
  // and written straight from the records.
  std::vector<vx::NoteSummary> all_notes = must(db.list_notes(all), "list");
  auto tree_text = [&] { return vx::dump_compact(vx::to_json(all_notes)); };
  auto direct_text = [&] { return vx::to_json_text(all_notes); };
  std::size_t text_bytes = direct_text().size();
  // The ratio means something only if both ways produce the same bytes, so a difference ends the
  // run before anything is timed.
  if (tree_text() != direct_text()) {
    std::fprintf(stderr, "the direct list text differs from the tree's\n");
    return 1;
  }
  double tree_ms = 1e300, direct_ms = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    tree_ms = std::min(tree_ms, time_call(tree_text));
    direct_ms = std::min(direct_ms, time_call(direct_text));
  }
  std::printf("list_all as JSON   tree %8.1f ms   direct %8.1f ms   ratio %5.2f   (%zu bytes)\n",
              tree_ms, direct_ms, tree_ms / direct_ms, text_bytes);

  // Stored documents as listing reads them: the store's own JSON cursor
  // against the JSON library's parser building a tree.
  std::vector<std::string> contents;
  {
    // All documents are copied into memory first, so the two timings below contain no SQLite work.
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(bare, "SELECT content_json FROM notes", -1, &s, nullptr), bare,
          "contents");
    while (sqlite3_step(s) == SQLITE_ROW) {
      contents.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    }
    sqlite3_finalize(s);
  }
  std::size_t refused = 0;
  // The count runs on over the repeats and is not reported; returning it gives the loop a result
  // that is used.
  auto cursor_check = [&] {
    for (const std::string& c : contents) refused += vx::check_json(c).has_value();
    return refused;
  };
  auto library_parse = [&] {
    std::size_t nodes = 0;
    // Each tree is a temporary freed within the loop, so unlike the result of a timed call its
    // destruction is part of the figure.
    for (const std::string& c : contents) nodes += vx::Json::parse(c).size();
    return nodes;
  };
  double cursor_ms = 1e300, library_ms = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    cursor_ms = std::min(cursor_ms, time_call(cursor_check));
    library_ms = std::min(library_ms, time_call(library_parse));
  }
  std::printf("documents read     cursor %8.1f ms   library tree %8.1f ms   ratio %5.2f\n",
              cursor_ms, library_ms, library_ms / cursor_ms);

  // Saves: one revision-checked write each, on notes spread over the library.
  DocMaker maker(7);
  std::vector<double> save_ms;
  // 0 means not read yet, which works because the fill gives every note a revision of at least 1.
  // A note picked again uses the revision from its last receipt, so the extra read happens once
  // per note and stays outside the timing.
  std::vector<int64_t> revisions(lib.note_ids.size(), 0);
  for (int i = 0; i < kSaves; ++i) {
    std::size_t k = maker.pick(lib.note_ids.size());
    if (revisions[k] == 0) revisions[k] = must(db.get_note(lib.note_ids[k]), "get")->revision;
    // Built before the clock starts, so generating the document is not counted as part of the
    // save.
    vx::SaveNoteInput input{lib.note_ids[k], revisions[k], maker.words(3, false),
                            maker.document(false)};
    auto start = Clock::now();
    vx::SaveReceipt receipt = must(db.save_note(input, 1800000000000LL + i), "save");
    save_ms.push_back(ms_since(start));
    revisions[k] = receipt.revision;
  }
  std::sort(save_ms.begin(), save_ms.end());
  // In the sorted list of 1000 saves these are indexes 500 and 990; nine saves rank above the p99
  // value.
  double p50 = save_ms[save_ms.size() / 2];
  double p99 = save_ms[save_ms.size() * 99 / 100];
  std::printf("save_note          p50 %.3f ms   p99 %.3f ms   (%d saves)\n", p50, p99, kSaves);

  std::vector<Json> docs;
  // Sixteen documents are made in advance and reused in turn, so the create loop spends no time
  // generating them. The notes go round all folders in the same way.
  for (int i = 0; i < 16; ++i) docs.push_back(maker.document(false));
  auto create_start = Clock::now();
  for (int i = 0; i < kCreates; ++i) {
    must(db.create_note(lib.folder_ids[i % lib.folder_ids.size()], "New note", docs[i % 16],
                        1900000000000LL + i),
         "create");
  }
  // Milliseconds become seconds first: 2000 creates in 500 ms give 4000 notes/s.
  double create_rate = kCreates / (ms_since(create_start) / 1000);
  std::printf("create_note        %.0f notes/s   (%d creates)\n", create_rate, kCreates);

  vx::OrderedJson out = vx::OrderedJson::object();
  out["notes"] = kNotes;
  out["folders"] = lib.folder_ids.size();
  out["avgDocumentBytes"] = static_cast<int64_t>(lib.json_bytes / kNotes);
  for (const Figure& f : figures) {
    out[f.name] = {
        {"storeMs", f.store_ms}, {"bareMs", f.bare_ms}, {"ratio", f.store_ms / f.bare_ms}};
  }
  out["search"] = {{"term", term},
                   {"matches", term_hits},
                   {"storeMs", search_ms},
                   {"bareLikeMs", search_like.bare_ms},
                   {"bareFtsMs", search_fts.bare_ms},
                   {"ftsBuildMs", fts_build_ms}};
  out["listAllJsonText"] = {{"treeMs", tree_ms},
                            {"directMs", direct_ms},
                            {"ratio", tree_ms / direct_ms},
                            {"bytes", text_bytes}};
  out["documentsRead"] = {
      {"cursorMs", cursor_ms}, {"libraryTreeMs", library_ms}, {"ratio", library_ms / cursor_ms}};
  out["saveNote"] = {{"p50Ms", p50}, {"p99Ms", p99}, {"saves", kSaves}};
  out["createNote"] = {{"perSecond", create_rate}, {"creates", kCreates}};
  // Comes last because it adds attachments and replaces the documents of existing notes, which
  // would change what the other figures measure. The callback runs after those additions and reads
  // through `bare`, so that connection is closed only afterwards.
  out["portable"] = portable_figures(
      db, lib.note_ids, dir,
      [&] {
        double best = 1e300;
        for (int i = 0; i < kRepeats; ++i) best = std::min(best, time_call(bare_snapshot));
        return best;
      },
      std::filesystem::absolute(argv[0]));
  sqlite3_close(bare);
  sqlite3_close(mapped);
  std::filesystem::remove_all(dir);
  std::printf("%s\n", vx::dump_compact(out).c_str());
  return 0;
}
