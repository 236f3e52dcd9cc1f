// The crash harness: starts the writer, kills it with SIGKILL at a random
// moment, and checks the library it left: SQLite's integrity check, every
// acknowledged write present with its content, attachment rows and files in
// agreement, and the library opening as the application opens it.
//
//   vexalune_crash [--kills N] [--seed S] [--dir D] [--max-delay-ms M]
//
// Prints one line per kill and the figures at the end as JSON; exits non-zero
// when any check failed.

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crash_protocol.h"
#include "db/search_index.h"
#include "shadow.h"
#include "vx/database.h"
#include "vx/sha256.h"

namespace fs = std::filesystem;
using vexalune::crash::token_document;

namespace {

struct NoteState {
  int64_t revision = 0;
  std::string folder;
  std::string token;
};

// The operation begun and not acknowledged when the writer was killed.
struct InFlight {
  std::string op, id, token, folder;
};

struct Model {
  std::map<std::string, NoteState> notes;
  // attachment id -> sha256
  std::map<std::string, std::string> attachments;
  // (attachment id, note id)
  std::set<std::pair<std::string, std::string>> links;
  std::optional<InFlight> in_flight;
  int64_t acknowledged = 0;
  int64_t shadow_token = 0;  // of the last acknowledged save of the shadow file
  // Files a kill left in place before their row committed: the store keeps
  // them, as it keeps every attachment file.
  std::set<std::string> unnamed_files;

  // Takes the complete messages of the writer's output.
  void read(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream f(line);
      std::string kind;
      f >> kind;
      if (kind == "B") {
        InFlight op;
        f >> op.op >> op.id >> op.token >> op.folder;
        in_flight = op;
      } else if (kind == "A") {
        // A note applied from sync keeps only the links its record names.
        if (in_flight && in_flight->op == "R") drop_links_of(in_flight->id);
        in_flight.reset();
        ++acknowledged;
      } else if (kind == "N") {
        std::string id;
        NoteState n;
        f >> id >> n.revision >> n.folder >> n.token;
        notes[id] = n;
      } else if (kind == "H") {
        f >> shadow_token;
      } else if (kind == "T") {
        std::string id, sha, note;
        f >> id >> sha >> note;
        attachments[id] = sha;
        links.insert({id, note});
      }
    }
  }

  void drop_links_of(const std::string& note) {
    std::erase_if(links, [&](const auto& link) { return link.second == note; });
  }
};

struct Figures {
  int kills = 0;
  int integrity_failures = 0;
  int lost_acknowledged = 0;
  int attachment_mismatches = 0;
  int open_failures = 0;
  int leftover_files_swept = 0;
  int unnamed_files_kept = 0;
  int shadow_failures = 0;
  int index_faults = 0;
  int64_t acknowledged = 0;
};

// Notes whose search signature differs from the one their row gives, plus
// rowids left pending: the index commits with every write, so none of
// either may remain after a kill.
int index_faults(const fs::path& db_path) {
  sqlite3* conn = nullptr;
  int faults = 0;
  if (sqlite3_open_v2(db_path.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(conn);
    return 1;
  }
  auto each_row = [&](const char* sql, const auto& visit) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(conn, sql, -1, &s, nullptr) != SQLITE_OK) {
      ++faults;
    } else {
      while (sqlite3_step(s) == SQLITE_ROW) visit(s);
    }
    sqlite3_finalize(s);
  };
  auto text = [](sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, col)));
  };
  bool created = false;
  each_row("SELECT 1 FROM sqlite_master WHERE name = 'notes'",
           [&](sqlite3_stmt*) { created = true; });
  if (!created) {  // killed before the first open created the tables
    sqlite3_close(conn);
    return faults;
  }
  std::map<int64_t, std::string> blocks;
  each_row("SELECT block, signatures FROM note_search_blocks", [&](sqlite3_stmt* s) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, 1));
    blocks[sqlite3_column_int64(s, 0)] =
        std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 1)));
  });
  each_row("SELECT count(*) FROM note_search_pending",
           [&](sqlite3_stmt* s) { faults += sqlite3_column_int(s, 0); });
  std::string haystack;
  each_row("SELECT rowid, title, plain_text, content_json FROM notes", [&](sqlite3_stmt* s) {
    const int64_t rowid = sqlite3_column_int64(s, 0);
    vx::search_index::Signatures want = vx::search_index::all_bits();
    if (!vx::check_json(text(s, 3))) {
      vx::search_index::search_text(text(s, 1), text(s, 2), haystack);
      want = vx::search_index::signatures_of(haystack);
    }
    for (int kind = 0; kind < 2; ++kind) {
      auto block = blocks.find(rowid / vx::search_index::kSlotsPerBlock +
                               (kind ? vx::search_index::kKindKeyOffset : 0));
      const std::size_t at = static_cast<std::size_t>(rowid % vx::search_index::kSlotsPerBlock) *
                             vx::search_index::kSignatureBytes;
      if (block == blocks.end() || block->second.size() != vx::search_index::kBlockBytes ||
          block->second.compare(at, vx::search_index::kSignatureBytes,
                                reinterpret_cast<const char*>(want[kind].data()),
                                vx::search_index::kSignatureBytes) != 0) {
        ++faults;
      }
    }
  });
  sqlite3_close(conn);
  return faults;
}

std::string integrity(const fs::path& db_path) {
  sqlite3* conn = nullptr;
  std::string result;
  if (sqlite3_open_v2(db_path.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    result = std::string("cannot open: ") + sqlite3_errmsg(conn);
  } else {
    for (const char* pragma : {"PRAGMA integrity_check", "PRAGMA foreign_key_check"}) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(conn, pragma, -1, &s, nullptr) != SQLITE_OK) {
        result += sqlite3_errmsg(conn);
        continue;
      }
      while (sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(s, 0);
        result +=
            std::string(pragma) + ": " + (text ? reinterpret_cast<const char*>(text) : "") + ";";
      }
      sqlite3_finalize(s);
    }
    if (result == "PRAGMA integrity_check: ok;") result = "ok";
  }
  sqlite3_close(conn);
  return result;
}

bool matches(const vx::Note& n, const NoteState& s) {
  return n.revision == s.revision && n.folder_id == s.folder && n.title == s.token &&
         n.content == token_document(s.token) && n.plain_text == s.token;
}

// The one state the in-flight operation could have left instead of `before`.
bool matches_in_flight(const vx::Note& n, const NoteState& before, const InFlight& op) {
  if (op.op == "S" || op.op == "R") {
    return n.revision == before.revision + 1 && n.title == op.token &&
           n.content == token_document(op.token) && (op.op == "S" || n.folder_id == op.folder);
  }
  if (op.op == "M") {
    return n.folder_id == op.folder && n.title == before.token && n.revision == before.revision;
  }
  return false;
}

// Checks the library after a kill; prints every fault; adopts what the
// in-flight operation committed.
void check(const fs::path& dir, Model& model, Figures& figures, int run) {
  const fs::path db_path = dir / "vexalune.db";
  const fs::path files = dir / "attachments";
  if (!fs::exists(db_path)) return;  // killed before the library was created

  if (std::string verdict = integrity(db_path); verdict != "ok") {
    ++figures.integrity_failures;
    std::printf("kill %d: integrity: %s\n", run, verdict.c_str());
  }

  if (int faults = index_faults(db_path)) {
    figures.index_faults += faults;
    std::printf("kill %d: %d notes out of step with the search index\n", run, faults);
  }

  std::error_code ec;
  std::set<std::string> before_sweep;
  for (const auto& entry : fs::directory_iterator(files, ec)) {
    before_sweep.insert(entry.path().filename());
  }

  vx::Result<vx::Database> opened = vx::Database::open(db_path, files);
  if (!opened || !opened->sweep_temporary_files() || !opened->list_notes({}) || !opened->counts() ||
      !opened->snapshot()) {
    ++figures.open_failures;
    std::printf("kill %d: the library does not open\n", run);
    return;
  }
  vx::Database& db = opened.value();

  for (auto& [id, state] : model.notes) {
    vx::Result<std::optional<vx::Note>> got = db.get_note(id);
    if (!got || !got.value()) {
      ++figures.lost_acknowledged;
      std::printf("kill %d: acknowledged note %s is gone\n", run, id.c_str());
      continue;
    }
    const vx::Note& n = *got.value();
    if (matches(n, state)) continue;
    if (model.in_flight && model.in_flight->id == id &&
        matches_in_flight(n, state, *model.in_flight)) {
      state = {n.revision, n.folder_id, n.title};
      if (model.in_flight->op == "R") model.drop_links_of(id);
      continue;
    }
    ++figures.lost_acknowledged;
    std::printf("kill %d: note %s holds revision %lld \"%s\", acknowledged %lld \"%s\"\n", run,
                id.c_str(), static_cast<long long>(n.revision), n.title.c_str(),
                static_cast<long long>(state.revision), state.token.c_str());
  }

  vx::Result<std::vector<vx::NoteAttachmentLink>> links = db.list_links();
  std::set<std::pair<std::string, std::string>> linked;
  if (links) {
    for (const auto& l : links.value()) linked.insert({l.attachment_id, l.note_id});
  }
  for (const auto& link : model.links) {
    if (!linked.count(link)) {
      ++figures.lost_acknowledged;
      std::printf("kill %d: acknowledged link of attachment %s to note %s is gone\n", run,
                  link.first.c_str(), link.second.c_str());
    }
  }

  // Every row has its file with its bytes; every file has its row.
  vx::Result<std::vector<vx::Attachment>> rows = db.list_attachments();
  std::set<std::string> named;
  for (const vx::Attachment& a : rows ? rows.value() : std::vector<vx::Attachment>{}) {
    named.insert(a.id);
    vx::Result<std::optional<std::vector<uint8_t>>> bytes = db.get_attachment_bytes(a.id);
    const bool ok = bytes && bytes.value() &&
                    static_cast<int64_t>(bytes.value()->size()) == a.byte_length &&
                    a.checksum == vx::sha256_hex(*bytes.value());
    auto acked = model.attachments.find(a.id);
    if (!ok || (acked != model.attachments.end() && acked->second != a.checksum)) {
      ++figures.attachment_mismatches;
      std::printf("kill %d: attachment %s has no file with its bytes\n", run, a.id.c_str());
    }
  }
  for (const auto& [id, expected] : model.attachments) {
    if (!named.count(id)) {
      ++figures.lost_acknowledged;
      std::printf("kill %d: acknowledged attachment %s is gone\n", run, id.c_str());
    }
  }
  for (const std::string& name : before_sweep) {
    if (name.starts_with('.')) ++figures.leftover_files_swept;
  }
  // Only the write the kill cut short may add a file without a row, and
  // only under an attachment's name: its temporary files are gone.
  const bool writing_file =
      model.in_flight && (model.in_flight->op == "T" || model.in_flight->op == "I");
  int new_unnamed = 0;
  for (const auto& entry : fs::directory_iterator(files, ec)) {
    const std::string name = entry.path().filename();
    if (named.count(name) || model.unnamed_files.count(name)) continue;
    if (writing_file && !name.starts_with('.') && new_unnamed++ == 0) {
      model.unnamed_files.insert(name);
      ++figures.unnamed_files_kept;
      continue;
    }
    ++figures.attachment_mismatches;
    std::printf("kill %d: file %s has no row\n", run, name.c_str());
  }
  for (const std::string& name : model.unnamed_files) {
    if (!fs::exists(files / name)) {
      ++figures.attachment_mismatches;
      std::printf("kill %d: the kept file %s was removed\n", run, name.c_str());
    }
  }
  // The shadow file is the last acknowledged one or the one being saved,
  // never empty or cut short, nor a mix of the two: each save adds one
  // digest and one to the token.
  const fs::path shadow_path = dir / "sync-shadow.json";
  if (model.shadow_token > 0 || fs::exists(shadow_path)) {
    vexalune::sync::Outcome<vexalune::sync::Shadow> shadow =
        vexalune::sync::Shadow::load(shadow_path);
    const bool saving = model.in_flight && model.in_flight->op == "H";
    const int64_t saving_token = saving ? std::atoll(model.in_flight->token.c_str()) : -1;
    if (!shadow.ok() ||
        (shadow.value().token != model.shadow_token && shadow.value().token != saving_token) ||
        shadow.value().digests.size() != static_cast<std::size_t>(shadow.value().token)) {
      ++figures.shadow_failures;
      std::printf("kill %d: shadow file: %s\n", run,
                  shadow.ok() ? ("token " + std::to_string(shadow.value().token)).c_str()
                              : shadow.error().c_str());
    } else {
      model.shadow_token = shadow.value().token;
    }
  }
  model.in_flight.reset();
}

// Everything the writer sent until now, waiting at most `ms` for more.
void drain(int fd, std::string& out, int ms, bool until_end) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  char buffer[8192];
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (!until_end && left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, until_end ? -1 : left) <= 0) {
      if (!until_end) return;
      continue;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int kills = 100;
  unsigned seed = std::random_device{}();
  int max_delay_ms = 400;
  std::string dir_arg;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--kills")
      kills = std::atoi(argv[i + 1]);
    else if (flag == "--seed")
      seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (flag == "--dir")
      dir_arg = argv[i + 1];
    else if (flag == "--max-delay-ms")
      max_delay_ms = std::atoi(argv[i + 1]);
  }
  fs::path dir = dir_arg;
  if (dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "vx-crash-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  std::printf("crash harness: %d kills, seed %u, library in %s\n", kills, seed, dir.c_str());
  std::fflush(stdout);

  std::mt19937 rng(seed);
  Model model;
  Figures figures;
  for (int run = 1; run <= kills; ++run) {
    int fds[2];
    if (::pipe(fds) != 0) return 2;
    const unsigned child_seed = static_cast<unsigned>(rng());
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      vexalune::crash::run_writer(dir.string(), run, child_seed, fds[1]);
    }
    ::close(fds[1]);
    std::string received;
    const int delay = std::uniform_int_distribution<int>(1, max_delay_ms)(rng);
    drain(fds[0], received, delay, false);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    drain(fds[0], received, 0, true);
    ::close(fds[0]);
    // Messages are whole; an operation begun is the last "B" without its "A".
    model.read(received);
    ++figures.kills;
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
      ++figures.open_failures;
      std::printf("kill %d: the writer stopped by itself (status %d)\n", run, status);
    }
    check(dir, model, figures, run);
    std::printf("kill %d after %d ms: %zu notes, %zu attachments acknowledged\n", run, delay,
                model.notes.size(), model.attachments.size());
    std::fflush(stdout);
  }
  figures.acknowledged = model.acknowledged;
  std::printf(
      "{\"kills\":%d,\"acknowledgedWrites\":%lld,\"integrityFailures\":%d,"
      "\"lostAcknowledgedWrites\":%d,\"attachmentMismatches\":%d,\"openFailures\":%d,"
      "\"leftoverFilesSwept\":%d,\"unnamedFilesKept\":%d,\"shadowFileFailures\":%d,"
      "\"searchIndexFaults\":%d}\n",
      figures.kills, static_cast<long long>(figures.acknowledged), figures.integrity_failures,
      figures.lost_acknowledged, figures.attachment_mismatches, figures.open_failures,
      figures.leftover_files_swept, figures.unnamed_files_kept, figures.shadow_failures,
      figures.index_faults);
  const bool failed = figures.integrity_failures || figures.lost_acknowledged ||
                      figures.attachment_mismatches || figures.open_failures ||
                      figures.shadow_failures || figures.index_faults;
  if (!failed && dir_arg.empty()) fs::remove_all(dir);
  return failed ? 1 : 0;
}
