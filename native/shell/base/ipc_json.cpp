#include "ipc_json.h"

#include "vx/json.h"

namespace vexalune::shell {

std::optional<nlohmann::json> parse_ipc_json(std::string_view text, std::string& error) {
  vx::JsonParse parsed = vx::parse_json(text);
  if (auto* value = std::get_if<vx::Json>(&parsed)) return std::move(*value);
  error = std::get<vx::JsonParseError>(parsed).message;
  return std::nullopt;
}

}  // namespace vexalune::shell
