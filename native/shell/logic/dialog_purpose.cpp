/*
 * Maps the purpose names used in calls to enum values, and those to dialog titles. The open and
 * save lookups each have their own table over one shared search, so a purpose of the wrong kind of
 * dialog fails like an unknown name.
 */
#include "dialog_purpose.h"

namespace vexalune::shell {

namespace {

struct Named {
  std::string_view name;
  DialogPurpose purpose;
};

// The accepted names are gathered during the search, so the message follows the table: "x" for an
// open dialog ends in "expected one of importLibrary, importLegacy". On a match `error` is left
// untouched.
template <std::size_t N>
std::optional<DialogPurpose> find(const Named (&names)[N], std::string_view name,
                                  std::string& error) {
  std::string allowed;
  for (const Named& n : names) {
    if (n.name == name) return n.purpose;
    allowed += allowed.empty() ? "" : ", ";
    allowed += n.name;
  }
  error = "unknown dialog purpose `" + std::string(name) + "`, expected one of " + allowed;
  return std::nullopt;
}

}  // namespace

const char* dialog_title(DialogPurpose purpose) {
  switch (purpose) {
    case DialogPurpose::InsertImage:
      return "Insert Image";
    case DialogPurpose::ImportLibrary:
      return "Import Library";
    case DialogPurpose::ImportLegacy:
      return "Import Legacy Prototype";
    case DialogPurpose::ExportLibrary:
      return "Export Library";
    case DialogPurpose::ExportNoteHtml:
      return "Export Note as HTML";
  }
  // Reached only by a value outside the enumerators; a switch without a default lets the compiler
  // warn when a new purpose has no title.
  return "";
}

std::optional<DialogPurpose> open_text_purpose(std::string_view name, std::string& error) {
  static const Named names[] = {{"importLibrary", DialogPurpose::ImportLibrary},
                                {"importLegacy", DialogPurpose::ImportLegacy}};
  return find(names, name, error);
}

std::optional<DialogPurpose> save_text_purpose(std::string_view name, std::string& error) {
  static const Named names[] = {{"exportLibrary", DialogPurpose::ExportLibrary},
                                {"exportNoteHtml", DialogPurpose::ExportNoteHtml}};
  return find(names, name, error);
}

}  // namespace vexalune::shell
