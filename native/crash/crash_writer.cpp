// The child of the crash harness: saves, creates, moves, imports, adds
// attachments and applies sync records in a loop, acknowledging each
// operation only after it returned success.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "crash_protocol.h"
#include "shadow.h"
#include "shadow_file.h"
#include "vx/base64.h"
#include "vx/database.h"
#include "vx/sha256.h"
#include "vx/sync.h"

namespace vexalune::crash {

namespace {

// Sends a message with a single write, because the harness relies on each one arriving whole. A
// short or failed write ends the process with status 3, which the harness reports as a writer that
// stopped by itself.
void send(int fd, const std::string& message) {
  if (::write(fd, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
    std::_Exit(3);
  }
}

[[noreturn]] void fail(const std::string& what, const vx::NativeError& e) {
  std::fprintf(stderr, "writer: %s failed: %s\n", what.c_str(), e.display().c_str());
  std::_Exit(2);
}

// Unwraps a result or ends the process, so code after a call to must can rely on success and no
// failed operation is ever acknowledged.
template <class T>
T must(vx::Result<T> r, const std::string& what) {
  if (!r) fail(what, r.error());
  return std::move(r).value();
}

void must(vx::Status s, const std::string& what) {
  if (!s) fail(what, s.error());
}

// The harness splits this line at white space, so the title must be a single word. Tokens such as
// "r3-17" are.
std::string note_line(const vx::Note& n) {
  return "N " + n.id + " " + std::to_string(n.revision) + " " + n.folder_id + " " + n.title + "\n";
}

// Picks random operations and runs each between a "B" message and an "A" message. It keeps its own
// lists of folders and notes to choose from, and refreshes a note's copy from the database after
// each write that is acknowledged with an "N" line.
class Writer {
 public:
  Writer(vx::Database db, int run, unsigned seed, int fd)
      : db_(std::move(db)), run_(run), rng_(seed), fd_(fd) {}

  [[noreturn]] void loop() {
    folders_ = must(db_.list_folders(), "list folders");
    // Later runs find the folders of earlier ones and add only what is lacking. These creations
    // are not announced, as the harness does not check folders.
    while (folders_.size() < 3) {
      folders_.push_back(
          must(db_.create_folder("Folder " + token(), std::nullopt, now()), "create folder"));
    }
    notes_ = must(db_.all_notes(), "list notes");
    for (;;) {
      // With no notes the pick can only be 0, so a note is created before any operation that needs
      // one. Otherwise saves take three of the nine values and each other operation takes one.
      switch (pick(notes_.empty() ? 1 : 9)) {
        case 0:
          create();
          break;
        case 1:
        case 2:
        case 3:
          save();
          break;
        case 4:
          move();
          break;
        case 5:
          import();
          break;
        case 6:
          attach();
          break;
        case 7:
          save_shadow();
          break;
        default:
          apply_remote();
          break;
      }
    }
  }

 private:
  // Needs n of at least 1, since n - 1 would wrap round at zero.
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  // Run 3 gives "r3-1", "r3-2" and so on. The counter also drives now(), so time moves on only
  // when a token is taken.
  std::string token() { return "r" + std::to_string(run_) + "-" + std::to_string(++count_); }
  int64_t now() { return 1'700'000'000'000 + static_cast<int64_t>(count_); }
  const std::string& some_folder() { return folders_[pick(folders_.size())].id; }
  vx::Note& some_note() { return notes_[pick(notes_.size())]; }

  void begin(const char* op, const std::string& id, const std::string& tok,
             const std::string& folder) {
    send(fd_, std::string("B ") + op + " " + id + " " + tok + " " + folder + "\n");
  }

  // Reads each note back, so the harness is told the revision and folder the database really
  // holds. Everything goes out in one message: a kill leaves either the whole acknowledgement or
  // none of it.
  void acknowledge(const std::vector<std::string>& ids, const std::string& extra = "") {
    std::string message = "A\n";
    for (const std::string& id : ids) {
      std::optional<vx::Note> n = must(db_.get_note(id), "read back");
      if (!n) {
        std::fprintf(stderr, "writer: note %s missing right after its write\n", id.c_str());
        std::_Exit(2);
      }
      remember(*n);
      message += note_line(*n);
    }
    send(fd_, message + extra);
  }

  // Overwrites a known note in place, which keeps its revision current for the next save, and
  // appends a new one.
  void remember(const vx::Note& n) {
    for (vx::Note& known : notes_) {
      if (known.id == n.id) {
        known = n;
        return;
      }
    }
    notes_.push_back(n);
  }

  void create() {
    const std::string tok = token();
    const std::string& folder = some_folder();
    // The id is "-" because the database has yet to choose it; the harness learns it from the "N"
    // line.
    begin("C", "-", tok, folder);
    vx::Note n = must(db_.create_note(folder, tok, token_document(tok), now()), "create");
    acknowledge({n.id});
  }

  void save() {
    vx::Note& n = some_note();
    const std::string tok = token();
    begin("S", n.id, tok, n.folder_id);
    vx::SaveNoteInput input{n.id, n.revision, tok, token_document(tok)};
    (void)must(db_.save_note(input, now()), "save");
    acknowledge({n.id});
  }

  void move() {
    vx::Note& n = some_note();
    const std::string folder = some_folder();
    // A move keeps the title, so the note's present one is sent as the token.
    begin("M", n.id, n.title, folder);
    must(db_.move_note(n.id, folder, now()), "move");
    acknowledge({n.id});
  }

  // Builds a library of one folder, two notes and one attachment linked to the first note. The ids
  // "f", "n0", "n1" and "a" hold only inside it; the report's id_map gives the ids they were
  // stored under.
  void import() {
    vx::PortableLibrary lib;
    lib.exported_at = now();
    lib.app = {"Vexalune", "0.1.0"};
    lib.folders.push_back(
        {"f", std::nullopt, "Imported " + token(), 0, now(), now(), std::nullopt});
    std::vector<uint8_t> bytes(1 + pick(3000));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(pick(256));
    for (int i = 0; i < 2; ++i) {
      vx::Note n;
      n.id = "n" + std::to_string(i);
      n.folder_id = "f";
      n.title = token();
      n.content = token_document(n.title);
      n.plain_text = n.title;
      n.created_at = n.updated_at = now();
      lib.notes.push_back(std::move(n));
    }
    lib.attachments.push_back({"a", "file.bin", "application/octet-stream",
                               static_cast<int64_t>(bytes.size()), now(), vx::sha256_hex(bytes),
                               vx::base64_encode(bytes)});
    lib.note_attachments.push_back({"n0", "a"});
    // Sent before the call below, which moves `lib` away along with the title read here.
    begin("I", "-", lib.notes[0].title, "-");
    vx::ImportReport report = must(db_.import_library(std::move(lib), now()), "import");
    folders_.push_back(must(db_.get_folder(report.id_map.at("f")), "read imported folder"));
    acknowledge({report.id_map.at("n0"), report.id_map.at("n1")},
                "T " + report.id_map.at("a") + " " + vx::sha256_hex(bytes) + " " +
                    report.id_map.at("n0") + "\n");
  }

  void attach() {
    vx::Note& n = some_note();
    std::vector<uint8_t> bytes(1 + pick(5000));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(pick(256));
    begin("T", "-", "-", "-");
    vx::Attachment a =
        must(db_.add_attachment("file.bin", "application/octet-stream", bytes, std::nullopt, now()),
             "add attachment");
    // A kill between adding and linking leaves an attachment with its file but no link. The
    // harness accepts that, as it looks only for acknowledged links.
    must(db_.link_attachment(n.id, a.id), "link attachment");
    // No "N" line is sent, so the harness goes on expecting the note's earlier revision.
    send(fd_, "A\nT " + a.id + " " + vx::sha256_hex(bytes) + " " + n.id + "\n");
  }

  // A note won from the other side: an existing one or one never seen here.
  void apply_remote() {
    // One time in three the note is new, with an id such as "remote-r3-17".
    const bool fresh = pick(3) == 0;
    const std::string tok = token();
    vx::RemoteNote r;
    r.id = fresh ? "remote-" + tok : some_note().id;
    r.folder_id = some_folder();
    r.title = tok;
    r.content = token_document(tok);
    r.content_version = 1;
    r.created_at = r.updated_at = now();
    begin("R", fresh ? "-" : r.id, tok, r.folder_id);
    // The record names no attachments, so a note that had links loses them; the harness drops its
    // own on the "A" of an "R".
    must(db_.apply_remote_note(r), "apply remote note");
    acknowledge({r.id});
  }

  // The sync engine's shadow file, saved as the sync thread saves it.
  void save_shadow() {
    // The token and the number of digests grow together, and the harness compares them: token 4
    // with three digests counts as a failure. The key must therefore be new each time, which
    // token() ensures.
    shadow_.token += 1;
    shadow_.digests["Note/" + token()] = "0123456789abcdef";
    // Announces the token about to be saved, so after a kill the harness accepts either this one
    // or the last acknowledged.
    begin("H", "-", std::to_string(shadow_.token), "-");
    if (vexalune::sync::Failure e = shadow_file_->save(shadow_)) {
      std::fprintf(stderr, "writer: %s\n", e->c_str());
      std::_Exit(2);
    }
    send(fd_, "A\nH " + std::to_string(shadow_.token) + "\n");
  }

 public:
  // Must run before loop(), since save_shadow() uses shadow_file_ without checking that it is set.
  // The count carries on from the file the previous run left.
  void load_shadow(std::filesystem::path path) {
    vexalune::sync::Outcome<vexalune::sync::ShadowFile::Opened> opened =
        vexalune::sync::ShadowFile::open(path);
    if (!opened.ok()) {
      std::fprintf(stderr, "writer: %s\n", opened.error().c_str());
      std::_Exit(2);
    }
    shadow_ = std::move(opened.value().shadow);
    shadow_file_.emplace(std::move(opened.value().file));
  }

 private:
  vx::Database db_;
  vexalune::sync::Shadow shadow_;
  std::optional<vexalune::sync::ShadowFile> shadow_file_;
  int run_;
  std::mt19937 rng_;
  int fd_;
  uint64_t count_ = 0;
  std::vector<vx::Folder> folders_;
  std::vector<vx::Note> notes_;
};

}  // namespace

void run_writer(const std::string& data_dir, int run, unsigned seed, int ack_fd) {
  vx::Database db =
      must(vx::Database::open(data_dir + "/vexalune.db", data_dir + "/attachments"), "open");
  // As the application does at start, before anything else writes.
  must(db.sweep_temporary_files(), "sweep");
  // The database moves into the writer here, so the sweep has to come first.
  Writer writer(std::move(db), run, seed, ack_fd);
  writer.load_shadow(std::filesystem::path(data_dir) / "sync-shadow.json");
  writer.loop();
}

}  // namespace vexalune::crash
