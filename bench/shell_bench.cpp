// The store calls of the IPC benchmark, made directly in C++ and through the
// dispatcher in-process (JSON in and out, no web view):
//
//   shell_bench fill <data dir> <notes>   creates a library with that many notes
//   shell_bench direct <data dir>         prints the figures as one JSON line

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app_state.h"
#include "clock.h"
#include "command_table.h"
#include "fake_app.h"
#include "store_commands.h"
#include "sync_state.h"

using namespace vexalune::shell;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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
  std::lock_guard lock(state.db_mutex);
  std::string folder = "inbox";
  auto folders = state.db->list_folders();
  if (!folders.ok() || folders.value().empty()) {
    folder = state.db->create_folder("Bench", std::nullopt, 1).value().id;
  }
  for (long i = 0; i < count; ++i) {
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

int direct(const std::string& dir) {
  FakeApp app;
  AppState& state = open_state(app, dir);
  app.states().manage<SyncState>();
  Dispatcher dispatcher = build_dispatcher();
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
  std::vector<double> list_direct, list_dispatch, list_write, save_direct, save_dispatch;
  size_t listed = 0;
  for (int i = 0; i < 10; ++i) {
    auto t = Clock::now();
    {
      std::lock_guard lock(state.db_mutex);
      auto notes = state.db->list_notes(all);
      listed = notes.ok() ? notes.value().size() : 0;
      list_direct.push_back(ms_since(t));
      t = Clock::now();
      std::string text = vx::to_json_text(notes.value());
      list_write.push_back(ms_since(t));
    }
    t = Clock::now();
    Reply r = dispatch(
        "vx_list_notes",
        R"({"payload":{"query":{"scope":{"kind":"all"},"sort":{"key":"updatedAt","direction":"desc"}}}})");
    list_dispatch.push_back(ms_since(t));
    if (!r.ok) return 1;
  }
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
    vx::Json payload{{"noteId", created.id},
                     {"expectedRevision", revision},
                     {"title", "Bench"},
                     {"content", doc("Saved text again " + std::to_string(i))}};
    t = Clock::now();
    Reply r = dispatch("vx_save_note", vx::Json{{"payload", payload}}.dump());
    save_dispatch.push_back(ms_since(t));
    if (!r.ok) return 1;
    ++revision;
  }
  std::printf(
      "{\"notes\":%zu,\"listDirectMs\":%.3f,\"listDispatchMs\":%.3f,\"listWriteMs\":%.3f,"
      "\"saveDirectMs\":%.4f,"
      "\"saveDispatchMs\":%.4f,\"noteId\":\"%s\",\"revision\":%lld}\n",
      listed, median(list_direct), median(list_dispatch), median(list_write), median(save_direct),
      median(save_dispatch), created.id.c_str(), static_cast<long long>(revision));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "fill") return fill(argv[2], std::atol(argv[3]));
  if (argc == 3 && std::string(argv[1]) == "direct") return direct(argv[2]);
  std::fprintf(stderr, "usage: shell_bench fill <dir> <notes> | direct <dir>\n");
  return 2;
}
