#include "ipc_json.h"

namespace vexalune::shell {

std::optional<nlohmann::json> parse_ipc_json(std::string_view text) {
  // Placeholder until the core's depth-limited reader is merged.
  int depth = 0;
  nlohmann::json::parser_callback_t limit = [&](int d, nlohmann::json::parse_event_t, nlohmann::json&) {
    depth = d;
    return true;
  };
  try {
    auto j = nlohmann::json::parse(text, limit);
    (void)depth;
    return j;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vexalune::shell
