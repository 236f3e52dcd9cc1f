#pragma once
// Parsing the JSON text of one IPC message from a page.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "dispatcher.h"
#include "vx/json.h"

namespace vexalune::shell {

// The parsed message, or none (with `error` set to the reader's message)
// when it is not JSON or nests too deep.
std::optional<nlohmann::json> parse_ipc_json(std::string_view text, std::string& error);

// Deepest nesting of a message: a document may nest vx::kMaxJsonDepth levels
// in a payload, inside a portable library too; the store checks each document.
inline constexpr std::size_t kMaxMessageDepth =
    vx::kMaxJsonDepth + vx::kMessageNesting + vx::kLibraryNesting;

// One message of a page, read from its text.
struct IpcMessage {
  enum class Kind { Ready, Operation, Invoke, CallBytes, Malformed };

  Kind kind = Kind::Malformed;
  // Malformed: the rejection text.
  std::string error;
  // Operation: its name (empty when the message names none) and arguments.
  std::string op;
  nlohmann::json args;
  // Invoke: the call, without the calling window's label.
  Invocation call;
  // CallBytes: the number of the bytes that hold the call's text, sent by
  // the page's web process extension.
  std::uint64_t call_bytes = 0;
};

// Reads a message; every fault gets the shell's one rejection text for it.
IpcMessage read_ipc_message(std::shared_ptr<const std::string> text);

// The command named by a text that begins as the bridge writes a call,
// `{"kind":"invoke","command":"NAME",` (or with `}` after the name), found
// without parsing the rest: a large call can then be parsed where its command
// runs. None for any other beginning, or a name with escapes.
std::optional<std::string_view> leading_invoke_command(std::string_view text);

}  // namespace vexalune::shell
