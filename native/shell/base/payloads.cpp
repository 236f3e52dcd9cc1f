/*
 * Turns parsed payloads into records, and finds an import's library inside the raw message so it
 * can be read from its text. A reading failure throws in the save reader but gives none in the
 * import locator, which leaves the refusal to the full read.
 */
#include "payloads.h"

#include "ipc_json.h"
#include "vx/record_reader.h"

namespace vexalune::shell {

namespace {

using vx::member_text;
using vx::reader::field;

void check(vx::reader::Error error) {
  if (error) throw ArgumentError(*error);
}

}  // namespace

std::optional<ImportPayloadText> locate_import_payload(std::string_view message,
                                                       const vx::Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  // Each step searches only the text the step before it found, so the final view still points into
  // `message`.
  std::optional<std::string_view> args = member_text(message, "args", kMaxMessageDepth);
  std::optional<std::string_view> inner =
      args ? member_text(*args, "payload", kMaxMessageDepth) : std::nullopt;
  std::optional<std::string_view> library =
      inner ? member_text(*inner, "library", kMaxMessageDepth) : std::nullopt;
  if (!library) return std::nullopt;
  ImportPayloadText p{*library, std::nullopt};
  // Every field but the library, read as read_payload<ImportPayload> reads them.
  vx::reader::Field any_library{"library", true, false,
                                [](const vx::Json&) -> vx::reader::Error { return std::nullopt; }};
  // Fills `p.options` through the field list; the library passes unchecked here because the caller
  // reads its text.
  if (vx::reader::read_record(payload, ImportPayload::kName,
                              {any_library, field("options", p.options)})) {
    return std::nullopt;
  }
  return p;
}

vx::SaveNoteInput read_save_note_payload(const vx::Json& v) {
  vx::SaveNoteInput input;
  check(vx::read_value(v, input));
  return input;
}

}  // namespace vexalune::shell
