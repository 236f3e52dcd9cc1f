/*
 * Answers a command by reading the dropped paths in its payload, and replies with one JSON array
 * or with the reader's error.
 */
#include "dropped_files.h"

#include "import_files.h"
#include "payloads.h"

namespace vexalune::shell {

Reply read_dropped_files(CommandContext& ctx) {
  const ReadDroppedPathsPayload payload = ctx.payload(read_payload<ReadDroppedPathsPayload>);
  auto files = read_dropped_import_files(payload.paths);
  if (!files.ok()) return Reply{false, files.error().to_json_text()};
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ImportFileResult& file : *files) list.push_back(to_json(file));
  // Invalid UTF-8 becomes U+FFFD here; the default handler would throw.
  return resolve_with(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace vexalune::shell
