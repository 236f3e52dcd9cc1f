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

namespace shell = vexalune::shell;

template <class P>
void read(const Json& v) {
  (void)shell::read_payload<P>(v);
}

const std::function<void(const Json&)> kReaders[] = {
    read<shell::CreateFolderPayload>,
    read<shell::RenameFolderPayload>,
    read<shell::MoveFolderPayload>,
    read<shell::ReorderFolderPayload>,
    read<shell::IdPayload>,
    read<shell::QueryPayload>,
    read<shell::CreateNotePayload>,
    read<shell::MoveNotePayload>,
    read<shell::ArchivePayload>,
    read<shell::TrashPayload>,
    read<shell::AddAttachmentPayload>,
    read<shell::LinkAttachmentPayload>,
    read<shell::PrefsPayload>,
    read<shell::ImportPayload>,
    read<shell::SaveTextPayload>,
    read<shell::ReadDroppedPathsPayload>,
    read<shell::OpenNoteWindowPayload>,
    [](const Json& v) { (void)shell::read_save_note_payload(v); },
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
    from_tree = shell::read_payload<shell::ImportPayload>(payload);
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
