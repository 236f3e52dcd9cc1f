/*
 * Looks up a call's command by name, runs its handler on the thread the command asks for and
 * passes the Reply to the responder. dispatch takes a call as it arrives and queues it where
 * needed; dispatch_in_turn takes one whose turn has come. Both build deferred work with
 * handler_run, and run_handler turns exceptions into rejections. Deferred work refers to the
 * Command in the table and to the AppHandle, so both must outlive it.
 */
#include "dispatcher.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "vx/utf8.h"

namespace vexalune::shell {

Reply resolve_with(std::string json) {
  return Reply{true, std::move(json)};
}

Reply resolve_with_bytes(std::string bytes) {
  return Reply{true, std::move(bytes), true};
}

Reply resolve_null() {
  return Reply{true, "null"};
}

Reply reject_with_text(std::string_view text) {
  // Exception texts can hold invalid UTF-8; the replace handler puts U+FFFD there, where the
  // default would throw while building the rejection.
  return Reply{false, nlohmann::json(std::string(text))
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

const nlohmann::json& CommandContext::payload_value() const {
  const std::string& name = invocation_.command;
  if (invocation_.args_kind == Invocation::Args::RawBytes) {
    throw ArgumentError(payload_rejection(
        "command " + name +
        " expected a value for key payload but the IPC call used a bytes payload"));
  }
  if (invocation_.args_kind == Invocation::Args::None || !invocation_.args.is_object() ||
      !invocation_.args.contains("payload")) {
    throw ArgumentError(payload_rejection("command " + name + " missing required key payload"));
  }
  // A payload that is present but null is returned as a null value. A const operator[] must not
  // meet a missing key, hence the contains check above.
  return invocation_.args["payload"];
}

std::string_view CommandContext::reply_form() const {
  return text_argument("reply");
}

std::string_view CommandContext::text_argument(std::string_view key) const {
  if (invocation_.args_kind != Invocation::Args::Json || !invocation_.args.is_object()) return {};
  auto it = invocation_.args.find(key);
  if (it == invocation_.args.end() || !it->is_string()) return {};
  // The view points into the invocation's arguments, so it must not outlive the call.
  return it->get_ref<const std::string&>();
}

std::string CommandContext::payload_rejection(std::string_view reason) const {
  return "invalid args `payload` for command `" + invocation_.command + "`: " + std::string(reason);
}

std::string CommandContext::missing_state_text(std::string_view type) const {
  std::string name(type);
  int status = 0;
  char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (status == 0 && readable != nullptr) name = readable;
  // Memory from __cxa_demangle is released with free, which accepts the null of a failure; the raw
  // name then stays.
  std::free(readable);
  return "state not managed for field `state` on command `" + invocation_.command + "`: " + name +
         " was never registered";
}

void Dispatcher::add(Command command) {
  std::string name = command.name;
  if (!commands_.emplace(name, std::move(command)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

bool Dispatcher::has(std::string_view name) const {
  return commands_.count(name) != 0;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + vx::utf8::quoted_value(name) + " not found";
}

Reply run_handler(const Command& command, CommandContext& context) {
  // ArgumentError is caught first because it is a std::exception too: its text goes out bare,
  // while a runtime_error "x" from command "a" becomes "Command a failed: x".
  try {
    return command.handler(context);
  } catch (const ArgumentError& e) {
    return reject_with_text(e.what());
  } catch (const std::exception& e) {
    return reject_with_text(std::string("Command ") + command.name + " failed: " + e.what());
  } catch (...) {
    return reject_with_text(std::string("Command ") + command.name + " failed: unknown error");
  }
}

namespace {

// Holds the answered flag that all copies of a responder share. The atomic exchange lets one
// caller through even when threads race, and the destructor uses the same flag to send the
// fallback.
class OneReply {
 public:
  OneReply(std::function<void(Reply)> sink, Reply unanswered)
      : sink_(std::move(sink)), unanswered_(std::move(unanswered)) {}
  OneReply(const OneReply&) = delete;
  OneReply& operator=(const OneReply&) = delete;
  ~OneReply() {
    if (!answered_.exchange(true)) sink_(std::move(unanswered_));
  }

  void answer(Reply reply) {
    if (!answered_.exchange(true)) sink_(std::move(reply));
  }

 private:
  std::function<void(Reply)> sink_;
  Reply unanswered_;
  std::atomic<bool> answered_{false};
};

}  // namespace

Responder respond_once(std::function<void(Reply)> sink, Reply unanswered) {
  auto once = std::make_shared<OneReply>(std::move(sink), std::move(unanswered));
  return [once](Reply reply) { once->answer(std::move(reply)); };
}

namespace {

std::function<void()> handler_run(const Command& command, std::shared_ptr<Invocation> call,
                                  AppHandle& app, const Responder& respond) {
  // The arrival step runs now, on the dispatching thread, and its stop check is stored in the
  // shared invocation, where the later handler context finds it.
  if (command.on_arrival) {
    CommandContext arriving(*call, app);
    try {
      call->stop = command.on_arrival(arriving);
    } catch (const std::exception&) {
      // A call that cannot be stopped still runs.
    }
  }
  return [&command, call = std::move(call), &app, respond] {
    CommandContext context(*call, app);
    respond(run_handler(command, context));
  };
}

}  // namespace

bool Dispatcher::dispatch(const Invocation& invocation, AppHandle& app,
                          const Responder& respond) const {
  auto it = commands_.find(invocation.command);
  if (it == commands_.end()) return false;
  const Command& command = it->second;
  if (command.runs_on == RunsOn::MainThread) {
    CommandContext context(invocation, app);
    respond(run_handler(command, context));
    return true;
  }
  // The caller's invocation may be gone when queued work runs, so the work owns a copy.
  auto run = handler_run(command, std::make_shared<Invocation>(invocation), app, respond);
  switch (command.runs_on) {
    case RunsOn::TaskRuntime:
      app.spawn(std::move(run));
      break;
    case RunsOn::StoreWorker:
      app.run_in_store_order(std::move(run));
      break;
    case RunsOn::MainAfterStore:
      // Waits its place in the store queue first and only then moves to the main thread, behind
      // the store commands that came earlier.
      app.run_in_store_order([&app, run = std::move(run)] { app.run_on_main(run); });
      break;
    case RunsOn::MainThread:
      break;
  }
  return true;
}

std::optional<RunsOn> Dispatcher::runs_on(std::string_view name) const {
  auto it = commands_.find(name);
  if (it == commands_.end()) return std::nullopt;
  return it->second.runs_on;
}

bool Dispatcher::dispatch_in_turn(Invocation invocation, AppHandle& app,
                                  const Responder& respond) const {
  auto it = commands_.find(invocation.command);
  if (it == commands_.end()) return false;
  const Command& command = it->second;
  auto run =
      handler_run(command, std::make_shared<Invocation>(std::move(invocation)), app, respond);
  // Already in turn, so queuing again would place the call behind later ones; only commands bound
  // to the main thread move.
  if (command.runs_on == RunsOn::StoreWorker || command.runs_on == RunsOn::TaskRuntime) {
    run();
  } else {
    app.run_on_main(std::move(run));
  }
  return true;
}

// Accepts ASCII letters, digits and - / : _ in a name that is not empty: "a:b/c-1" passes, "a.b"
// does not.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vexalune::shell
