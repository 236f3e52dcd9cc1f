// Every command payload reader on any JSON value: a record or ArgumentError,
// nothing else. The first byte picks the reader, the rest is the payload's
// text. The import payload found in the message text agrees with the one
// read from the parsed payload.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "payloads.h"
#include "vx/json.h"

namespace {

using vexalune::shell::ArgumentError;
using vx::Json;

const std::function<void(const Json&)> kReaders[] = {
    [](const Json& v) { (void)vexalune::shell::read_create_folder_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_rename_folder_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_move_folder_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_reorder_folder_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_id_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_query_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_create_note_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_move_note_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_archive_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_trash_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_add_attachment_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_link_attachment_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_prefs_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_import_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_save_text_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_dropped_paths_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_open_note_window_payload(v); },
    [](const Json& v) { (void)vexalune::shell::read_save_note_payload(v); },
};
constexpr std::size_t kReaderCount = sizeof(kReaders) / sizeof(kReaders[0]);

// The refusal text of the reader, or none when it read a record.
std::optional<std::string> refusal(const std::function<void(const Json&)>& reader, const Json& v) {
  try {
    reader(v);
    return std::nullopt;
  } catch (const ArgumentError& e) {
    return std::string(e.what());
  }
}

void check_import_from_text(std::string_view payload_text, const Json& payload) {
  const std::string message =
      std::string(R"({"args":{"payload":)") + std::string(payload_text) + "}}";
  const std::optional<vexalune::shell::ImportPayloadText> located =
      vexalune::shell::locate_import_payload(message, payload);
  if (!located) return;
  vx::ReadResult<vx::PortableLibrary> from_text = vx::read_portable_library_text(located->library);
  vexalune::shell::ImportPayload from_tree;
  std::optional<std::string> refused;
  try {
    from_tree = vexalune::shell::read_import_payload(payload);
  } catch (const ArgumentError& e) {
    refused = e.what();
  }
  // What the message text gives is what the parsed payload gives.
  if (from_text.ok()) {
    FUZZ_REQUIRE(!refused);
    FUZZ_REQUIRE(from_text.value() == from_tree.library);
    FUZZ_REQUIRE(located->options == from_tree.options);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  vx::JsonParse parsed = vx::parse_json(text);
  const Json* payload = std::get_if<Json>(&parsed);
  if (!payload) return 0;
  const auto& reader = kReaders[data[0] % kReaderCount];
  const std::optional<std::string> first = refusal(reader, *payload);
  // A refusal always says why, and says it the same way every time.
  if (first) FUZZ_REQUIRE(!first->empty());
  FUZZ_REQUIRE(refusal(reader, *payload) == first);
  if (&reader == &kReaders[13]) check_import_from_text(text, *payload);
  return 0;
}
