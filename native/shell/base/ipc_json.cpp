/*
 * Sorts a page's message text into ready, operation, call-bytes or invoke and leaves failures as
 * text in the result. read_ipc_message parses the whole text; leading_invoke_command scans just
 * its start for the command name, so its answer does not show that the rest is valid JSON.
 */
#include "ipc_json.h"

#include "vx/json.h"

namespace vexalune::shell {

std::optional<nlohmann::json> parse_ipc_json(std::string_view text, std::string& error) {
  vx::JsonParse parsed = vx::parse_json(text, kMaxMessageDepth);
  if (auto* value = std::get_if<vx::Json>(&parsed)) return std::move(*value);
  error = std::get<vx::JsonParseError>(parsed).message;
  return std::nullopt;
}

IpcMessage read_ipc_message(std::shared_ptr<const std::string> text) {
  IpcMessage read;
  std::string parse_error;
  std::optional<nlohmann::json> message = parse_ipc_json(*text, parse_error);
  if (!message) {
    read.error = "Malformed IPC message: " + parse_error;
    return read;
  }
  // Moves the result out, so each use must return at once.
  auto malformed = [&read] {
    read.error = "Malformed IPC message";
    return std::move(read);
  };
  if (!message->is_object() || !message->contains("kind") || !(*message)["kind"].is_string()) {
    return malformed();
  }
  const std::string& kind = (*message)["kind"].get_ref<const std::string&>();
  if (kind == "ready") {
    read.kind = IpcMessage::Kind::Ready;
    return read;
  }
  if (kind == "op") {
    read.kind = IpcMessage::Kind::Operation;
    // An absent or non-string op still counts as an operation, with op left at its default; absent
    // args become an empty object.
    if (message->contains("op") && (*message)["op"].is_string()) {
      read.op = (*message)["op"].get<std::string>();
    }
    read.args =
        message->contains("args") ? std::move((*message)["args"]) : nlohmann::json::object();
    return read;
  }
  if (kind == "call-bytes") {
    // Accepts 7 but not -1 or "7", so the conversion below cannot wrap.
    if (!message->contains("id") || !(*message)["id"].is_number_unsigned()) return malformed();
    read.kind = IpcMessage::Kind::CallBytes;
    read.call_bytes = (*message)["id"].get<std::uint64_t>();
    return read;
  }
  if (kind != "invoke" || !message->contains("command") || !(*message)["command"].is_string()) {
    return malformed();
  }
  read.kind = IpcMessage::Kind::Invoke;
  Invocation& call = read.call;
  call.command = (*message)["command"].get<std::string>();
  // rawBytes wins when both keys are present, and args is then ignored; with neither, args_kind
  // stays None.
  if (message->contains("rawBytes")) {
    call.args_kind = Invocation::Args::RawBytes;
  } else if (message->contains("args")) {
    call.args_kind = Invocation::Args::Json;
    call.args = std::move((*message)["args"]);
    call.text = std::move(text);
  }
  return read;
}

std::optional<std::string_view> leading_invoke_command(std::string_view text) {
  std::size_t at = 0;
  auto take = [&](char c) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
      ++at;
    }
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  };
  auto plain_string = [&]() -> std::optional<std::string_view> {
    if (!take('"')) return std::nullopt;
    // A backslash ends the search as well: an escaped string would need decoding, which a view
    // into the text cannot hold.
    std::size_t end = text.find_first_of("\"\\", at);
    if (end == std::string_view::npos || text[end] != '"') return std::nullopt;
    std::string_view value = text.substr(at, end - at);
    at = end + 1;
    return value;
  };
  // Expects exactly this key order: {"kind":"invoke","command":"x","args":{}} gives "x", while a
  // message with command first gives none although read_ipc_message accepts it.
  if (!take('{') || plain_string() != "kind" || !take(':') || plain_string() != "invoke" ||
      !take(',') || plain_string() != "command" || !take(':')) {
    return std::nullopt;
  }
  std::optional<std::string_view> name = plain_string();
  if (!name) return std::nullopt;
  // The name counts only when a comma or closing brace follows it.
  std::size_t after = at;
  if (take(',')) return name;
  at = after;
  if (take('}')) return name;
  return std::nullopt;
}

}  // namespace vexalune::shell
