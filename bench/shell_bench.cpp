// The store calls of the IPC benchmark, made directly in C++ and through the
// dispatcher in-process (JSON in and out, no web view):
//
//   shell_bench fill <data dir> <notes>   creates a library with that many notes
//   shell_bench direct <data dir>         prints the figures as one JSON line
//
// The export and import figures: the store call beside the command through
// the dispatcher, each import into a new library of its own.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_state.h"
#include "command_table.h"
#include "fake_app.h"
#include "ipc_json.h"
#include "store_commands.h"
#include "summary_columns.h"
#include "sync_state.h"
#include "vexalune_version.h"
#include "vx/clock.h"

using namespace vexalune::shell;
using Clock = std::chrono::steady_clock;

namespace {

// Fractional milliseconds on a steady clock, so a change of the system time cannot distort a
// figure.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy and takes the upper middle value: for the 10 list timings that is index 5,
// the sixth smallest. The vector must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

vx::Json doc(const std::string& text) {
  return vx::Json{
      {"type", "doc"},
      {"content",
       vx::Json::array({vx::Json{
           {"type", "paragraph"},
           {"content", vx::Json::array({vx::Json{{"type", "text"}, {"text", text}}})}}})}};
}

// Registers the AppState with the app, then initializes it, and ends the program if that fails.
// The reference comes from the app's own states, so `app` has to outlive every use of it.
AppState& open_state(FakeApp& app, const std::string& dir) {
  app.states().manage<AppState>(std::filesystem::path(dir) / "vexalune.db",
                                std::filesystem::path(dir) / "attachments");
  AppState& state = *app.states().try_get<AppState>();
  Reply r = initialize(state);
  if (!r.ok) {
    std::fprintf(stderr, "initialize failed: %s\n", r.json.c_str());
    std::exit(1);
  }
  return state;
}

int fill(const std::string& dir, long count) {
  FakeApp app;
  AppState& state = open_state(app, dir);
  auto start = Clock::now();
  // Held for the whole fill, so the loop takes the lock once and not per note.
  std::lock_guard lock(state.db_mutex);
  std::string folder = "inbox";
  // If the library lists any folder, the notes go under the id "inbox"; a new folder is made when
  // the list is empty or cannot be read.
  auto folders = state.db->list_folders();
  if (!folders.ok() || folders.value().empty()) {
    folder = state.db->create_folder("Bench", std::nullopt, 1).value().id;
  }
  for (long i = 0; i < count; ++i) {
    // Each note gets a time one millisecond after the one before, so a sort by date has no ties
    // among them.
    auto note = state.db->create_note(
        folder, "Note " + std::to_string(i),
        doc("Body of note " + std::to_string(i) + " with some words to preview and search"),
        1700000000000 + i);
    if (!note.ok()) {
      std::fprintf(stderr, "create_note failed: %s\n", note.error().display().c_str());
      return 1;
    }
  }
  std::fprintf(stderr, "filled %ld notes in %.1f s\n", count, ms_since(start) / 1000);
  return 0;
}

// A new, empty library under `dir`/`name`.
vx::Database fresh_database(const std::string& dir, const std::string& name) {
  std::filesystem::path at = std::filesystem::path(dir) / name;
  // Clears what an earlier run may have left, so that the import starts from nothing.
  std::filesystem::remove_all(at);
  std::filesystem::create_directories(at);
  vx::Result<vx::Database> db = vx::Database::open(at / "vexalune.db", at / "attachments");
  if (!db.ok()) {
    std::fprintf(stderr, "open failed: %s\n", db.error().display().c_str());
    std::exit(1);
  }
  return std::move(db).value();
}

// Times are in milliseconds. The import is timed three ways: the store call, the command given the
// message text as well, and the command given just the parsed tree.
struct PortableFigures {
  double export_direct = 0, export_dispatch = 0;
  double import_direct = 0, import_dispatch = 0, import_tree = 0;
  size_t file_bytes = 0;
};

// Export and import of the library in `state`, as the store does them and as
// the commands do them. The page sends the import as message text, read here
// as the shell reads it.
PortableFigures portable(FakeApp& app, AppState& state, const Dispatcher& dispatcher,
                         const std::string& dir) {
  PortableFigures f;
  std::string file;
  // Exports: the best of three, each way in turn.
  f.export_direct = f.export_dispatch = 1e300;
  for (int run = 0; run < 3; ++run) {
    {
      // The clock starts before the lock, so taking it is part of the direct figure. The enclosing
      // block releases the lock before the command is dispatched, leaving it free for the handler.
      auto t = Clock::now();
      std::lock_guard lock(state.db_mutex);
      file = state.db->export_library_json(vexalune::kVersion, vx::current_time_ms()).value();
      f.export_direct = std::min(f.export_direct, ms_since(t));
    }
    Invocation inv;
    inv.command = "vx_export_library";
    inv.window_label = "main";
    auto t = Clock::now();
    Reply reply;
    // The reply is read as soon as dispatch returns, so this relies on the callback having run by
    // then.
    dispatcher.dispatch(inv, app, [&](Reply r) { reply = std::move(r); });
    f.export_dispatch = std::min(f.export_dispatch, ms_since(t));
    if (!reply.ok) std::exit(1);
  }
  f.file_bytes = file.size();
  {
    // Opening the new library is not timed; the figure covers reading the records from the text
    // and importing them. `file` keeps its text until that is done, and is released further down.
    vx::Database db = fresh_database(dir, "import-direct");
    auto t = Clock::now();
    auto library = vx::read_portable_library_deferred(file);
    if (!library.ok() || !db.import_library(std::move(library).value(), 1).ok()) std::exit(1);
    f.import_direct = ms_since(t);
  }
  // The export is spliced in unescaped as the value of "library", and the three closing braces end
  // payload, args and the message. The shared pointer lets the invocation hold this large text
  // without another copy.
  auto message = std::make_shared<const std::string>(
      R"({"kind":"invoke","command":"vx_import_library","args":{"payload":{"library":)" + file +
      "}}}");
  // The message has its own copy by now; dropping this one keeps the library text from being held
  // twice during the imports.
  file.clear();
  file.shrink_to_fit();
  // Both rounds parse the whole message and pass the args tree. The first also passes the message
  // text, so the difference between the two figures shows what having the text is worth.
  for (bool as_text : {true, false}) {
    const std::string name = as_text ? "import-text" : "import-tree";
    FakeApp target;
    vx::Database db = fresh_database(dir, name);
    const std::filesystem::path at = std::filesystem::path(dir) / name;
    target.states().manage<AppState>(at / "vexalune.db", at / "attachments");
    // The open library is put into the state directly, without initialize, and before the clock
    // starts, so neither round pays for opening it.
    target.states().try_get<AppState>()->db.emplace(std::move(db));
    auto t = Clock::now();
    std::string error;
    std::optional<vx::Json> parsed = parse_ipc_json(*message, error);
    if (!parsed) std::exit(1);
    Invocation inv;
    inv.command = "vx_import_library";
    inv.window_label = "main";
    inv.args_kind = Invocation::Args::Json;
    // Moved out of the parsed message, as copying the tree of a whole library would add to the
    // time.
    inv.args = std::move((*parsed)["args"]);
    if (as_text) inv.text = message;
    Reply reply;
    dispatcher.dispatch(inv, target, [&](Reply r) { reply = std::move(r); });
    (as_text ? f.import_dispatch : f.import_tree) = ms_since(t);
    if (!reply.ok) {
      std::fprintf(stderr, "import failed: %.200s\n", reply.json.c_str());
      std::exit(1);
    }
  }
  // The databases were local to the blocks above and are closed by now.
  for (const char* name : {"import-direct", "import-text", "import-tree"}) {
    std::filesystem::remove_all(std::filesystem::path(dir) / name);
  }
  return f;
}

int direct(const std::string& dir) {
  FakeApp app;
  AppState& state = open_state(app, dir);
  app.states().manage<SyncState>();
  Dispatcher dispatcher = build_dispatcher();
  // Parses its argument text on every call, inside the callers' timings, so the dispatch figures
  // include the cost of JSON in as well as the command.
  auto dispatch = [&](const std::string& command, const std::string& args) {
    Invocation inv;
    inv.command = command;
    inv.window_label = "main";
    inv.args_kind = Invocation::Args::Json;
    inv.args = vx::Json::parse(args);
    Reply reply;
    dispatcher.dispatch(inv, app, [&](const Reply& r) { reply = r; });
    return reply;
  };
  vx::NoteQuery all{vx::NoteScope::all(), std::nullopt, std::nullopt, {"updatedAt", "desc"}};
  std::vector<double> list_direct, list_dispatch, list_write, list_columns, columns_write,
      save_direct, save_dispatch;
  size_t listed = 0;
  for (int i = 0; i < 10; ++i) {
    auto t = Clock::now();
    {
      // Three timings under one lock, with the clock restarted for each: listing, writing the list
      // as JSON text, and writing it as summary columns. The block ends before the dispatches, so
      // they run without the lock held here.
      std::lock_guard lock(state.db_mutex);
      auto notes = state.db->list_notes(all);
      listed = notes.ok() ? notes.value().size() : 0;
      list_direct.push_back(ms_since(t));
      t = Clock::now();
      std::string text = vx::to_json_text(notes.value());
      list_write.push_back(ms_since(t));
      t = Clock::now();
      std::string bytes = summary_columns_bytes(notes.value());
      columns_write.push_back(ms_since(t));
    }
    t = Clock::now();
    Reply r = dispatch(
        "vx_list_notes",
        R"({"payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"updatedAt","direction":"desc"}}}})");
    list_dispatch.push_back(ms_since(t));
    if (!r.ok) return 1;
    // The form the interface asks for: what the page's round trip waits on.
    t = Clock::now();
    r = dispatch(
        "vx_list_notes",
        R"({"payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"updatedAt","direction":"desc"}}},"reply":"summary-columns"})");
    list_columns.push_back(ms_since(t));
    if (!r.ok) return 1;
  }
  // Called on the spot so that the lock covers just this creation. It takes the first listed
  // folder, so the library must already have one, as `fill` ensures.
  auto created = [&] {
    std::lock_guard lock(state.db_mutex);
    std::string folder = state.db->list_folders().value().front().id;
    return state.db->create_note(folder, "Bench", doc("x"), 1).value();
  }();
  std::int64_t revision = created.revision;
  for (int i = 0; i < 200; ++i) {
    vx::SaveNoteInput input{created.id, revision, "Bench " + std::to_string(i),
                            doc("Saved text " + std::to_string(i))};
    auto t = Clock::now();
    {
      std::lock_guard lock(state.db_mutex);
      revision = state.db->save_note(input, vx::current_time_ms()).value().revision;
    }
    save_direct.push_back(ms_since(t));
    // The tree is built before the clock restarts, but turning it into text is timed with the
    // dispatch.
    vx::Json payload{{"noteId", created.id},
                     {"expectedRevision", revision},
                     {"title", "Bench"},
                     {"content", doc("Saved text again " + std::to_string(i))}};
    t = Clock::now();
    Reply r = dispatch("vx_save_note", vx::Json{{"payload", payload}}.dump());
    save_dispatch.push_back(ms_since(t));
    if (!r.ok) return 1;
    // The dispatched reply is not read for its revision; the code counts on a save raising it by
    // one. If the direct save returns 5, the command expects 5 and leaves 6, which the next direct
    // save must send.
    ++revision;
  }
  PortableFigures p = portable(app, state, dispatcher, dir);
  std::printf(
      "{\"exportBytes\":%zu,\"exportDirectMs\":%.1f,\"exportDispatchMs\":%.1f,"
      "\"importDirectMs\":%.1f,\"importDispatchMs\":%.1f,\"importTreeMs\":%.1f,"
      "\"notes\":%zu,\"listDirectMs\":%.3f,\"listDispatchMs\":%.3f,\"listWriteMs\":%.3f,"
      "\"listColumnsMs\":%.3f,\"columnsWriteMs\":%.3f,\"saveDirectMs\":%.4f,"
      "\"saveDispatchMs\":%.4f,\"noteId\":\"%s\",\"revision\":%lld}\n",
      p.file_bytes, p.export_direct, p.export_dispatch, p.import_direct, p.import_dispatch,
      p.import_tree, listed, median(list_direct), median(list_dispatch), median(list_write),
      median(list_columns), median(columns_write), median(save_direct), median(save_dispatch),
      created.id.c_str(), static_cast<long long>(revision));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // atol gives 0 for text that is no number, so such a count opens the library and adds no notes.
  if (argc == 4 && std::string(argv[1]) == "fill") return fill(argv[2], std::atol(argv[3]));
  if (argc == 3 && std::string(argv[1]) == "direct") return direct(argv[2]);
  std::fprintf(stderr, "usage: shell_bench fill <dir> <notes> | direct <dir>\n");
  return 2;
}
