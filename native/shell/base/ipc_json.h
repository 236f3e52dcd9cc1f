#pragma once
// Parsing the JSON text of one IPC message from a page.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "vx/json.h"

namespace vexalune::shell {

// The parsed message, or none (with `error` set to the reader's message)
// when it is not JSON or nests too deep.
std::optional<nlohmann::json> parse_ipc_json(std::string_view text, std::string& error);

// Deepest nesting of a message: a document may nest vx::kMaxJsonDepth levels
// in a payload, inside a portable library too; the store checks each document.
inline constexpr std::size_t kMaxMessageDepth =
    vx::kMaxJsonDepth + vx::kMessageNesting + vx::kLibraryNesting;

}  // namespace vexalune::shell
