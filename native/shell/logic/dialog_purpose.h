#pragma once
// What a file dialog is for, which its title says: the interface names the
// purpose in the call, and the kind of dialog must fit it.

#include <optional>
#include <string>
#include <string_view>

namespace vexalune::shell {

enum class DialogPurpose {
  InsertImage,
  ImportLibrary,
  ImportLegacy,
  ExportLibrary,
  ExportNoteHtml,
};

// "Insert Image", "Import Library", "Import Legacy Prototype",
// "Export Library", "Export Note as HTML".
const char* dialog_title(DialogPurpose purpose);

// The purpose a text-file call names ("importLibrary", "importLegacy" for
// the open dialog; "exportLibrary", "exportNoteHtml" for the save dialog);
// none with `error` set for any other name.
std::optional<DialogPurpose> open_text_purpose(std::string_view name, std::string& error);
std::optional<DialogPurpose> save_text_purpose(std::string_view name, std::string& error);

}  // namespace vexalune::shell
