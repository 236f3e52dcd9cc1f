/*
 * Checks the table that build_dispatcher makes: which names it holds, on which thread commands
 * run, and what happens when window handlers are given, left out or absent altogether. One list
 * ties window commands to their thread and to their field in WindowHandlers, and the tests loop
 * over it to fill the handlers, call them and empty them one at a time. Calls go through dispatch
 * with a FakeApp, and replies are gathered in a vector so that their number is checked as well as
 * their text.
 */
#include "command_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fake_app.h"
#include "temp_dir.h"

namespace vexalune::shell {
namespace {

// The member pointer lets a loop set or empty a handler without naming its field.
struct WindowCommand {
  const char* name;
  RunsOn runs_on;
  Handler WindowHandlers::*handler;
};

// A window command missing from this list leaves its field empty in naming_handlers, and
// build_dispatcher then throws for it.
const std::vector<WindowCommand>& window_commands() {
  static const std::vector<WindowCommand> commands = {
      {"vx_frontend_ready", RunsOn::MainThread, &WindowHandlers::frontend_ready},
      {"vx_finish_close", RunsOn::MainAfterStore, &WindowHandlers::finish_close},
      {"vx_open_note_window", RunsOn::MainThread, &WindowHandlers::open_note_window},
      {"vx_pick_import_file", RunsOn::TaskRuntime, &WindowHandlers::pick_import_file},
      {"vx_pick_text_file", RunsOn::TaskRuntime, &WindowHandlers::pick_text_file},
      {"vx_import_library_file", RunsOn::TaskRuntime, &WindowHandlers::import_library_file},
      {"vx_save_text_file", RunsOn::TaskRuntime, &WindowHandlers::save_text_file},
      {"vx_read_clipboard_image", RunsOn::TaskRuntime, &WindowHandlers::read_clipboard_image},
      {"vx_clipboard_image_offered", RunsOn::MainThread, &WindowHandlers::clipboard_image_offered},
  };
  return commands;
}

// Handlers that answer with their command's name.
WindowHandlers naming_handlers() {
  WindowHandlers handlers;
  for (const WindowCommand& c : window_commands()) {
    // The lambda owns its copy of the name. The added quotes make the answer a JSON string.
    handlers.*c.handler = [name = std::string(c.name)](CommandContext&) {
      return resolve_with("\"" + name + "\"");
    };
  }
  return handlers;
}

// Null args leave args_kind at its default, so the call counts as one made without arguments.
Invocation invocation(std::string command, nlohmann::json args = nullptr) {
  Invocation inv;
  inv.command = std::move(command);
  inv.window_label = "main";
  if (!args.is_null()) {
    inv.args_kind = Invocation::Args::Json;
    inv.args = std::move(args);
  }
  return inv;
}

TEST(CommandTable, TheShellsHandlersRunUnderTheirNamesWhereTheTableSays) {
  const Dispatcher d = build_dispatcher(naming_handlers());
  FakeApp app;
  for (const WindowCommand& c : window_commands()) {
    EXPECT_EQ(d.runs_on(c.name), c.runs_on) << c.name;
    // A new vector for each command, so a second answer would show as a size of 2. With
    // queue_tasks unset, the TaskRuntime and MainAfterStore commands have answered too by the time
    // dispatch returns.
    std::vector<Reply> replies;
    ASSERT_TRUE(d.dispatch(invocation(c.name), app, [&](Reply r) { replies.push_back(r); }));
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_EQ(replies[0].json, "\"" + std::string(c.name) + "\"");
  }
  // The commands of the layers below are in the same table.
  for (const char* name : {"vx_save_note", "vx_list_notes", "vx_sync_now", "vx_sync_status",
                           "vx_read_dropped_import_files"}) {
    EXPECT_TRUE(d.has(name)) << name;
  }
  // Without windows, none of theirs.
  const Dispatcher bare = build_dispatcher();
  for (const WindowCommand& c : window_commands()) EXPECT_FALSE(bare.has(c.name)) << c.name;
}

TEST(CommandTable, AWindowHandlerLeftOutIsRefusedByName) {
  for (const WindowCommand& c : window_commands()) {
    WindowHandlers handlers = naming_handlers();
    // Only this field is emptied, so the error has to name this row's command and no other.
    handlers.*c.handler = nullptr;
    try {
      build_dispatcher(handlers);
      // ADD_FAILURE records the failure and lets the loop go on to the remaining commands.
      ADD_FAILURE() << c.name << " was accepted without a handler";
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()), "no handler supplied for " + std::string(c.name));
    }
  }
}

TEST(CommandTable, DroppedFilesAreReadAsATaskAndAnsweredInTheirOrder) {
  test::TempDir dir;
  const std::string png = dir.write("a.png", "PNG bytes");
  const std::string gif = dir.write("b.gif", "GIF");
  const std::string text = dir.write("c.txt", "not an image");
  const Dispatcher d = build_dispatcher();
  EXPECT_EQ(d.runs_on("vx_read_dropped_import_files"), RunsOn::TaskRuntime);
  FakeApp app;
  // Holds the task back until run_queued, so the state before and after the read can be told
  // apart.
  app.queue_tasks = true;
  std::vector<Reply> replies;
  // The text file and the missing file are left out of the answer without failing the call; the
  // two images keep the order given here, gif before png.
  const nlohmann::json args = {{"payload", {{"paths", {gif, text, dir.path("missing.png"), png}}}}};
  ASSERT_TRUE(d.dispatch(invocation("vx_read_dropped_import_files", args), app,
                         [&](Reply r) { replies.push_back(r); }));
  // Nothing is read on the calling thread.
  EXPECT_TRUE(replies.empty());
  ASSERT_EQ(app.queued.size(), 1u);
  app.run_queued();
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].ok) << replies[0].json;
  // Both sides are parsed, so key order and spacing do not matter. The three bytes "GIF" become
  // the four characters "R0lG".
  EXPECT_EQ(
      nlohmann::json::parse(replies[0].json),
      nlohmann::json::parse(R"([{"name":"b.gif","mediaType":"image/gif","bytesBase64":"R0lG"},)"
                            R"({"name":"a.png","mediaType":"image/png",)"
                            R"("bytesBase64":"UE5HIGJ5dGVz"}])"));

  // A bad payload is refused, also as a task.
  replies.clear();
  // The command exists, so dispatch still returns true; the wrong type of "paths" shows only in
  // the reply, once the queue has run.
  ASSERT_TRUE(d.dispatch(invocation("vx_read_dropped_import_files", {{"payload", {{"paths", 3}}}}),
                         app, [&](Reply r) { replies.push_back(r); }));
  app.run_queued();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].ok);
}

}  // namespace
}  // namespace vexalune::shell
