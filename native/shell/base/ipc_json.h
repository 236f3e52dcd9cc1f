#pragma once
// Parsing the JSON text of one IPC message from a page.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace vexalune::shell {

// The parsed message, or none (with `error` set to the reader's message)
// when it is not JSON or nests too deep.
std::optional<nlohmann::json> parse_ipc_json(std::string_view text, std::string& error);

}  // namespace vexalune::shell
