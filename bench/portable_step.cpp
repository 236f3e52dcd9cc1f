// One step of the portable library benchmark, in a process of its own:
// "export DIR" writes DIR/export.json from DIR/vexalune.db; "import DIR"
// imports that file into a new library under DIR/imported. Prints one JSON
// object: the time, its phases and the peak memory the step added.
// "bare DIR" writes the rows of DIR/vexalune.db into a new file under
// DIR/bare in one transaction with prepared statements and no document
// work, the floor an import is measured against; then the same with the
// attachment files written too.

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vx/database.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
double status_bytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

template <class T>
T must(vx::Result<T> r, const char* what) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.error().display().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Every row of a table as values, read before the timing starts.
struct Table {
  std::string name;
  int columns = 0;
  std::vector<std::vector<std::string>> rows;  // text, or "" for NULL with `nulls`
  std::vector<std::vector<bool>> nulls;
  std::vector<std::vector<bool>> integers;
};

Table read_table(sqlite3* db, const std::string& name) {
  Table t;
  t.name = name;
  sqlite3_stmt* s = nullptr;
  check(sqlite3_prepare_v2(db, ("SELECT * FROM " + name).c_str(), -1, &s, nullptr), db, "read");
  t.columns = sqlite3_column_count(s);
  while (sqlite3_step(s) == SQLITE_ROW) {
    auto& row = t.rows.emplace_back();
    auto& nul = t.nulls.emplace_back();
    auto& num = t.integers.emplace_back();
    for (int c = 0; c < t.columns; ++c) {
      int type = sqlite3_column_type(s, c);
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
      row.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, c)));
      nul.push_back(type == SQLITE_NULL);
      num.push_back(type == SQLITE_INTEGER);
    }
  }
  sqlite3_finalize(s);
  return t;
}

void insert_table(sqlite3* db, const Table& t) {
  std::string sql = "INSERT INTO " + t.name + " VALUES (";
  for (int c = 0; c < t.columns; ++c) sql += c ? ", ?" : "?";
  sql += ")";
  sqlite3_stmt* s = nullptr;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), db, "prepare insert");
  for (std::size_t r = 0; r < t.rows.size(); ++r) {
    for (int c = 0; c < t.columns; ++c) {
      if (t.nulls[r][c]) {
        sqlite3_bind_null(s, c + 1);
      } else if (t.integers[r][c]) {
        sqlite3_bind_int64(s, c + 1, std::stoll(t.rows[r][c]));
      } else {
        sqlite3_bind_text(s, c + 1, t.rows[r][c].data(), static_cast<int>(t.rows[r][c].size()),
                          SQLITE_STATIC);
      }
    }
    check(sqlite3_step(s), db, "insert");
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: portable_step export|import DIR\n");
    return 2;
  }
  std::string mode = argv[1];
  std::filesystem::path dir = argv[2];
  std::filesystem::path file = dir / "export.json";
  vx::OrderedJson phases = vx::OrderedJson::object();
  vx::OrderedJson out = vx::OrderedJson::object();

  if (mode == "export") {
    vx::Database db = must(vx::Database::open(dir / "vexalune.db", dir / "attachments"), "open");
    double base = status_bytes("VmRSS");
    auto start = Clock::now();
    std::string text = must(db.export_library_json("0.1.0", 1900000000000LL), "export");
    phases["exportText"] = ms_since(start);
    out["ms"] = ms_since(start);
    out["peakBytes"] = status_bytes("VmHWM") - base;
    out["fileBytes"] = text.size();
    std::ofstream(file, std::ios::binary) << text;
  } else if (mode == "import") {
    std::filesystem::path target = dir / "imported";
    std::filesystem::remove_all(target);
    vx::Database db =
        must(vx::Database::open(target / "vexalune.db", target / "attachments"), "open");
    // The export's file may still be on its way to the disk; the import's
    // syncs would wait for it, and the bare insert's would not.
    ::sync();
    double base = status_bytes("VmRSS");
    auto start = Clock::now();
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      text.resize(std::filesystem::file_size(file));
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
    }
    phases["readFile"] = ms_since(start);
    // The command layer's path: the library read straight from its text,
    // each note's document built only when the import writes the note.
    auto parse_start = Clock::now();
    vx::ReadResult<vx::DeferredPortableLibrary> lib = vx::read_portable_library_deferred(text);
    if (!lib.ok()) {
      std::fprintf(stderr, "read failed: %s\n", lib.error().c_str());
      return 1;
    }
    phases["parse"] = ms_since(parse_start);
    out["readPeakBytes"] = status_bytes("VmHWM") - base;
    auto import_start = Clock::now();
    vx::ImportReport report =
        must(db.import_library(std::move(lib).value(), 1900000000001LL), "import");
    phases["import"] = ms_since(import_start);
    out["ms"] = ms_since(start);
    out["peakBytes"] = status_bytes("VmHWM") - base;
    out["notes"] = report.imported_notes;
    out["attachments"] = report.imported_attachments;
  } else if (mode == "bare") {
    sqlite3* source = nullptr;
    check(sqlite3_open_v2((dir / "vexalune.db").c_str(), &source, SQLITE_OPEN_READONLY, nullptr),
          source, "open source");
    std::vector<std::string> schema;
    {
      sqlite3_stmt* s = nullptr;
      check(sqlite3_prepare_v2(source,
                               "SELECT sql FROM sqlite_master WHERE name IN ('folders', 'notes', "
                               "'attachments', 'note_attachments', 'idx_notes_folder') ORDER BY "
                               "type DESC, rowid",
                               -1, &s, nullptr),
            source, "schema");
      while (sqlite3_step(s) == SQLITE_ROW) {
        schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
      }
      sqlite3_finalize(s);
    }
    std::vector<Table> tables;
    for (const char* name : {"folders", "attachments", "notes", "note_attachments"}) {
      tables.push_back(read_table(source, name));
    }
    std::vector<std::pair<std::string, std::vector<char>>> files;
    for (const auto& row : tables[1].rows) {
      std::ifstream in(dir / row[4], std::ios::binary);
      files.emplace_back(row[0], std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    }
    sqlite3_close(source);

    auto insert_all = [&](const std::filesystem::path& target, bool with_files) {
      std::filesystem::remove_all(target);
      std::filesystem::create_directories(target / "attachments");
      sqlite3* db = nullptr;
      check(sqlite3_open((target / "vexalune.db").c_str(), &db), db, "open bare");
      for (const char* pragma :
           {"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}) {
        check(sqlite3_exec(db, pragma, nullptr, nullptr, nullptr), db, pragma);
      }
      for (const std::string& sql : schema) {
        check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, "create");
      }
      // Each run starts with nothing left for the disk from the one before.
      ::sync();
      auto start = Clock::now();
      check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
      for (const Table& t : tables) insert_table(db, t);
      if (with_files) {
        for (const auto& [id, bytes] : files) {
          std::filesystem::path path = target / "attachments" / id;
          FILE* f = std::fopen(path.c_str(), "wb");
          if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
              std::fflush(f) != 0 || fsync(fileno(f)) != 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
          }
          std::fclose(f);
        }
      }
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
      double ms = ms_since(start);
      sqlite3_close(db);
      return ms;
    };
    out["ms"] = insert_all(dir / "bare", false);
    out["withFilesMs"] = insert_all(dir / "bare", true);
    out["notes"] = tables[2].rows.size();
    std::filesystem::remove_all(dir / "bare");
  } else if (mode == "read-tree") {
    // The same library text read the general way: a JSON tree, then records.
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      text.resize(std::filesystem::file_size(file));
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
    }
    double base = status_bytes("VmRSS");
    auto start = Clock::now();
    vx::Result<vx::Json> tree = vx::parse_json_value(text);
    if (!tree.ok()) {
      std::fprintf(stderr, "parse failed\n");
      return 1;
    }
    vx::ReadResult<vx::PortableLibrary> lib = vx::read_portable_library(tree.value());
    if (!lib.ok()) {
      std::fprintf(stderr, "read failed: %s\n", lib.error().c_str());
      return 1;
    }
    out["ms"] = ms_since(start);
    out["peakBytes"] = status_bytes("VmHWM") - base;
  } else {
    std::fprintf(stderr, "unknown step %s\n", mode.c_str());
    return 2;
  }
  out["phases"] = phases;
  std::printf("%s\n", vx::dump_compact(out).c_str());
  return 0;
}
