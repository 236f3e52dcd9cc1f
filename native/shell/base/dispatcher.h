#pragma once
// The IPC dispatcher: one table from command name to handler. Every module
// of the shell adds its own commands to the table; the shell hands every call
// of the page to `dispatch`.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app_handle.h"

namespace vexalune::shell {

// Asked by a handler while it works: true once its call is no longer wanted.
using StopCheck = std::function<bool()>;

// One call of the page, as the shell received it.
struct Invocation {
  enum class Args { None, Json, RawBytes };

  std::string command;
  // The label of the calling window, known from the view that sent the call.
  std::string window_label;
  Args args_kind = Args::None;
  // The argument object when `args_kind` is Json.
  nlohmann::json args;
  // The whole JSON text of the message `args` was read from, when the call
  // came as text: a handler may read a large value straight from it.
  std::shared_ptr<const std::string> text;
  // Set as the call arrived, by the command's arrival step; empty: never stops.
  StopCheck stop;
};

// The one reply of a call: a success value or a rejection value, each as
// JSON text (a rejection is a NativeError object or a JSON string).
struct Reply {
  explicit Reply(bool ok_ = true, std::string json_ = {}, bool bytes_ = false)
      : ok(ok_), json(std::move(json_)), bytes(bytes_) {}

  bool ok = true;
  std::string json;
  // The value is bytes the page reads as they are (`json` holds them), not
  // JSON text; they reach the page as a held reply whatever their size.
  bool bytes = false;
  // What the reply was made from, let go only once the reply is on its way:
  // freeing a long list takes longer than sending it.
  std::shared_ptr<const void> release_after;
};

// Takes the reply by value, so a large reply can be moved on to the page.
using Responder = std::function<void(Reply)>;

// A Responder that hands exactly one reply to `sink`: the first one it is
// given; later ones are dropped; and when the last copy goes without a reply
// (a handler that never answered), `unanswered`. The sink may then run on
// whichever thread drops that copy.
Responder respond_once(std::function<void(Reply)> sink, Reply unanswered);

Reply resolve_with(std::string json);
Reply resolve_with_bytes(std::string bytes);
Reply resolve_null();
// Rejects with a plain text (sent as a JSON string).
Reply reject_with_text(std::string_view text);

// An argument of a handler that cannot be supplied; its text is the
// rejection.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a handler can take: the payload, the reply form, a managed state, the
// application, the calling window. Nothing else of the call is readable.
class CommandContext {
 public:
  CommandContext(const Invocation& invocation, AppHandle& app)
      : invocation_(invocation), app_(app) {}

  const std::string& command() const { return invocation_.command; }
  const std::string& window_label() const { return invocation_.window_label; }
  AppHandle& app() const { return app_; }

  // The value under "payload"; ArgumentError with the reading failure text
  // when there is none.
  const nlohmann::json& payload_value() const;
  // Whether the call carries a JSON value under "payload".
  bool has_payload() const {
    return invocation_.args_kind == Invocation::Args::Json && invocation_.args.is_object() &&
           invocation_.args.contains("payload");
  }
  // The reply form the call asks for beside its payload (its "reply"
  // argument), or empty for the command's own JSON value.
  std::string_view reply_form() const;
  // A text argument beside the payload, or empty when there is none.
  std::string_view text_argument(std::string_view key) const;
  // Whether the call is no longer wanted (see Command::on_arrival).
  const StopCheck& stop_check() const { return invocation_.stop; }
  // The message text behind the payload (Json arguments only), or null.
  const std::string* request_text() const {
    if (invocation_.args_kind != Invocation::Args::Json) return nullptr;
    return invocation_.text.get();
  }

  // The payload read by `reader`, which returns the record or throws
  // ArgumentError with a reason text; the reason is framed as the rejection.
  template <class Reader>
  auto payload(Reader reader) const -> decltype(reader(std::declval<const nlohmann::json&>())) {
    const nlohmann::json& value = payload_value();
    try {
      return reader(value);
    } catch (const ArgumentError& e) {
      throw ArgumentError(payload_rejection(e.what()));
    }
  }

  template <class T>
  T& state() const {
    T* s = app_.states().try_get<T>();
    if (s == nullptr) throw ArgumentError(missing_state_text(typeid(T).name()));
    return *s;
  }

  std::string payload_rejection(std::string_view reason) const;

 private:
  std::string missing_state_text(std::string_view type) const;

  const Invocation& invocation_;
  AppHandle& app_;
};

using Handler = std::function<Reply(CommandContext&)>;

// StoreWorker: on the store worker, in arrival order. MainAfterStore: on the
// main thread once every store command that arrived before it has replied.
enum class RunsOn { MainThread, TaskRuntime, StoreWorker, MainAfterStore };

struct Command {
  std::string name;
  RunsOn runs_on = RunsOn::MainThread;
  Handler handler;
  // Runs where the call arrives, before it waits for its turn: what it
  // answers is the call's stop check, read by the handler in its turn.
  std::function<StopCheck(const CommandContext&)> on_arrival = {};
};

class Dispatcher {
 public:
  // Adds a command; a name already in the table is a programming error.
  void add(Command command);
  bool has(std::string_view name) const;

  // Handles one call: false for a name not in the table (nothing replied).
  // Main-thread commands reply before this returns; the others are queued
  // and reply when they finish.
  bool dispatch(const Invocation& invocation, AppHandle& app, const Responder& respond) const;

  // Where the named command runs; none for a name not in the table.
  std::optional<RunsOn> runs_on(std::string_view name) const;

  // Handles a call whose turn has already come: in its turn on the store
  // worker (StoreWorker and MainAfterStore commands) or on a task runtime
  // thread (TaskRuntime ones). The handler runs where this is called, or on
  // the main thread for MainAfterStore and main-thread commands. False for a
  // name not in the table (nothing replied).
  bool dispatch_in_turn(Invocation invocation, AppHandle& app, const Responder& respond) const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

// The shell's rejection of a name not in the table.
std::string command_not_found_text(std::string_view name);

// Runs one handler and turns argument failures and escaped exceptions into
// rejections.
Reply run_handler(const Command& command, CommandContext& context);

}  // namespace vexalune::shell
