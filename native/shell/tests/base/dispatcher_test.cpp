/*
 * Exercises the dispatcher from lookup to reply: a name is matched, the handler runs on the route
 * its RunsOn value asks for, and its result or failure comes back through the callback as a Reply.
 * Most tests share a small set of sample commands and a FakeApp; RecordingApp replaces it where
 * the chosen route itself is under test. Handlers reach the payload, the window label and the
 * managed state through CommandContext, so state has to be registered with the app before a
 * command that uses it is called. Responders and event names are checked on their own.
 */
#include "dispatcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "fake_app.h"

namespace vexalune::shell {
namespace {

struct Counter {
  int value = 0;
};

// The handlers differ in what they ask of the context: the payload, a managed Counter, the calling
// window, or nothing. Only vx_slow leaves the main thread.
Dispatcher sample_dispatcher() {
  Dispatcher d;
  d.add({"vx_echo", RunsOn::MainThread,
         [](CommandContext& ctx) { return resolve_with(ctx.payload_value().dump()); }});
  d.add({"vx_count", RunsOn::MainThread, [](CommandContext& ctx) {
           return resolve_with(std::to_string(++ctx.state<Counter>().value));
         }});
  d.add({"vx_label", RunsOn::MainThread, [](CommandContext& ctx) {
           return resolve_with(nlohmann::json(ctx.window_label()).dump());
         }});
  d.add({"vx_slow", RunsOn::TaskRuntime, [](CommandContext&) { return resolve_with("true"); }});
  return d;
}

Reply call(const Dispatcher& d, FakeApp& app, Invocation inv, bool* found = nullptr) {
  Reply reply{true, "<none>"};
  bool f = d.dispatch(inv, app, [&](const Reply& r) { reply = r; });
  if (found) *found = f;
  return reply;
}

Invocation with_args(std::string command, nlohmann::json args) {
  Invocation inv;
  inv.command = std::move(command);
  inv.window_label = "main";
  inv.args_kind = Invocation::Args::Json;
  inv.args = std::move(args);
  return inv;
}

TEST(Dispatcher, NamesMatchExactly) {
  Dispatcher d = sample_dispatcher();
  FakeApp app;
  // Without this registration vx_count is rejected, as MissingStateIsAPlainTextRejection shows.
  app.states().manage<Counter>();
  for (const char* name : {"vx_COUNT", "vx_count ", " vx_count", "count", ""}) {
    bool found = true;
    Reply r = call(d, app, with_args(name, nlohmann::json::object()), &found);
    EXPECT_FALSE(found) << name;
    EXPECT_EQ(r.json, "<none>");
  }
  EXPECT_EQ(command_not_found_text("vx_COUNT"), "Command vx_COUNT not found");
  bool found = false;
  // A command without payload ignores every argument, "payload" included.
  Reply r = call(d, app, with_args("vx_count", {{"payload", 5}, {"x", 1}}), &found);
  EXPECT_TRUE(found);
  EXPECT_TRUE(r.ok);
  // The counter stands at 1, so none of the misspelled names above reached the handler.
  EXPECT_EQ(r.json, "1");
}

TEST(Dispatcher, PayloadArgumentFailures) {
  Dispatcher d = sample_dispatcher();
  FakeApp app;
  Invocation none;
  none.command = "vx_echo";
  Invocation raw = none;
  raw.args_kind = Invocation::Args::RawBytes;
  // No arguments, an empty object and a key in the wrong case all count as a missing key; a bytes
  // payload has a text of its own. Rejections are JSON strings, which is why the expected texts
  // include the outer quotes.
  struct Case {
    Invocation inv;
    std::string rejection;
  } cases[] = {
      {none,
       "\"invalid args `payload` for command `vx_echo`: command vx_echo missing required key "
       "payload\""},
      {with_args("vx_echo", nlohmann::json::object()),
       "\"invalid args `payload` for command `vx_echo`: command vx_echo missing required key "
       "payload\""},
      {with_args("vx_echo", {{"Payload", 1}}),
       "\"invalid args `payload` for command `vx_echo`: command vx_echo missing required key "
       "payload\""},
      {raw,
       "\"invalid args `payload` for command `vx_echo`: command vx_echo expected a value for "
       "key payload but the IPC call used a bytes payload\""},
  };
  for (const auto& c : cases) {
    Reply r = call(d, app, c.inv);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.json, c.rejection);
  }
  // Other keys of the argument object are not read.
  Reply ok = call(d, app, with_args("vx_echo", {{"payload", {{"a", 1}}}, {"other", 2}}));
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.json, R"({"a":1})");
  // null is a value.
  EXPECT_EQ(call(d, app, with_args("vx_echo", {{"payload", nullptr}})).json, "null");
}

TEST(Dispatcher, MissingStateIsAPlainTextRejection) {
  Dispatcher d = sample_dispatcher();
  FakeApp app;
  Reply r = call(d, app, with_args("vx_count", nlohmann::json::object()));
  EXPECT_FALSE(r.ok);
  // The text holds the full C++ type name, so renaming Counter or moving it to another namespace
  // changes what is expected here.
  EXPECT_EQ(r.json,
            "\"state not managed for field `state` on command `vx_count`: "
            "vexalune::shell::(anonymous namespace)::Counter was never registered\"");
}

TEST(Dispatcher, CallingWindowComesFromTheInvocation) {
  Dispatcher d = sample_dispatcher();
  FakeApp app;
  // The "window" argument is a decoy: the label has to come from the invocation's own field, which
  // is set apart from the arguments.
  Invocation inv = with_args("vx_label", {{"window", "main-9"}, {"payload", "note-x"}});
  inv.window_label = "note-abc";
  EXPECT_EQ(call(d, app, inv).json, "\"note-abc\"");
}

TEST(Dispatcher, TaskRuntimeCommandsReplyLater) {
  Dispatcher d = sample_dispatcher();
  FakeApp app;
  app.queue_tasks = true;
  // Has to outlive run_queued, because the waiting task answers through a reference to it.
  Reply reply{true, "<none>"};
  EXPECT_TRUE(d.dispatch(with_args("vx_slow", {}), app, [&](const Reply& r) { reply = r; }));
  EXPECT_EQ(reply.json, "<none>");
  app.run_queued();
  EXPECT_EQ(reply.json, "true");
}

// Keeps every task where the dispatcher sent it.
class RecordingApp : public FakeApp {
 public:
  // The three routes only store their tasks, so the vector that fills up tells which route was
  // taken, and the test decides when a task runs.
  void run_on_main(std::function<void()> task) override { on_main.push_back(std::move(task)); }
  void spawn(std::function<void()> task) override { spawned.push_back(std::move(task)); }
  void run_in_store_order(std::function<void()> task) override {
    in_store_order.push_back(std::move(task));
  }

  std::vector<std::function<void()>> on_main, spawned, in_store_order;
};

TEST(Dispatcher, ACallWhoseTurnHasComeRunsThereOrOnTheMainThread) {
  // "here" marks the commands that must have answered by the time dispatch_in_turn returns. The
  // other two go to the main thread first.
  struct Case {
    const char* name;
    RunsOn runs_on;
    bool here;
  } cases[] = {
      {"vx_store", RunsOn::StoreWorker, true},
      {"vx_task", RunsOn::TaskRuntime, true},
      {"vx_after_store", RunsOn::MainAfterStore, false},
      {"vx_main", RunsOn::MainThread, false},
  };
  Dispatcher d;
  for (const Case& c : cases) {
    d.add({c.name, c.runs_on, [](CommandContext& ctx) {
             return resolve_with(ctx.payload_value().dump() + " " + ctx.window_label());
           }});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(d.runs_on(c.name), c.runs_on) << c.name;
    RecordingApp app;
    Reply reply{true, "<none>"};
    // The inner braces make a JSON array, so the handler dumps the payload as "[1,2]".
    Invocation inv = with_args(c.name, {{"payload", {1, 2}}});
    inv.window_label = "note-1";
    // The invocation is moved in, and a task run later must still see its payload and label.
    EXPECT_TRUE(d.dispatch_in_turn(std::move(inv), app, [&](const Reply& r) { reply = r; }));
    // Its turn has come: it waits for no other.
    EXPECT_TRUE(app.spawned.empty()) << c.name;
    EXPECT_TRUE(app.in_store_order.empty()) << c.name;
    ASSERT_EQ(app.on_main.size(), c.here ? 0u : 1u) << c.name;
    EXPECT_EQ(reply.json, c.here ? "[1,2] note-1" : "<none>") << c.name;
    // Does nothing for the commands that ran at once, whose reply simply stays as it was.
    for (auto& task : app.on_main) task();
    EXPECT_EQ(reply.json, "[1,2] note-1") << c.name;
  }
  RecordingApp app;
  EXPECT_EQ(d.runs_on("vx_none"), std::nullopt);
  // An unknown name is reported by the return value alone; the callback must not be called.
  EXPECT_FALSE(d.dispatch_in_turn(with_args("vx_none", {}), app, [](const Reply&) { FAIL(); }));
  EXPECT_TRUE(app.on_main.empty());
}

TEST(Dispatcher, AHandlerThrowingAnythingIsARejection) {
  Dispatcher d;
  // An int is not a std::exception, so there is no message to pass on. The lambda needs its
  // written return type, since a body that only throws would be deduced as void.
  d.add({"vx_odd", RunsOn::MainThread, [](CommandContext&) -> Reply { throw 42; }});
  FakeApp app;
  Invocation inv;
  inv.command = "vx_odd";
  Reply reply = call(d, app, inv);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, "\"Command vx_odd failed: unknown error\"");
}

TEST(RespondOnce, EveryCallIsAnsweredExactlyOnce) {
  std::vector<Reply> sunk;
  auto sink = [&](Reply r) { sunk.push_back(std::move(r)); };
  {
    // Both copies stand for the same call: the first answer, "1", goes to the sink, "2" is
    // ignored, and leaving the scope must not add the fallback.
    Responder respond = respond_once(sink, reject_with_text("no reply"));
    Responder copy = respond;
    copy(resolve_with("1"));
    respond(resolve_with("2"));
  }
  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_EQ(sunk[0].json, "1");

  // Next, a responder that goes out of scope unused has to send the fallback reply.
  sunk.clear();
  { Responder dropped = respond_once(sink, reject_with_text("no reply")); }
  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_FALSE(sunk[0].ok);
  EXPECT_EQ(sunk[0].json, "\"no reply\"");
}

TEST(Dispatcher, DuplicateNamesAreRefused) {
  Dispatcher d = sample_dispatcher();
  // The name is already taken by the sample commands, so adding it again throws and does not
  // replace the first handler.
  EXPECT_THROW(d.add({"vx_echo", RunsOn::MainThread, nullptr}), std::logic_error);
}

// A colon, hyphen, slash or underscore may stand among the letters; an empty name, a space or a
// quote makes the name invalid.
TEST(EventNames, Validity) {
  EXPECT_TRUE(is_valid_event_name("vexalune:menu-ui-state"));
  EXPECT_TRUE(is_valid_event_name("a/b_c"));
  EXPECT_FALSE(is_valid_event_name(""));
  EXPECT_FALSE(is_valid_event_name("bad name"));
  EXPECT_FALSE(is_valid_event_name("x\");alert(1);//"));
}

}  // namespace
}  // namespace vexalune::shell
