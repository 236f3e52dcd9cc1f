/*
 * Checks that names of text dialogs map to the right purpose and title, with opening and saving
 * each accepting its own set of names and refusing the other's.
 */
#include "dialog_purpose.h"

#include <gtest/gtest.h>

#include <string>

namespace vexalune::shell {
namespace {

TEST(DialogPurpose, EachTextCallNamesItsDialogAndItsTitle) {
  std::string error;
  EXPECT_STREQ(dialog_title(*open_text_purpose("importLibrary", error)), "Import Library");
  EXPECT_STREQ(dialog_title(*open_text_purpose("importLegacy", error)), "Import Legacy Prototype");
  EXPECT_STREQ(dialog_title(*save_text_purpose("exportLibrary", error)), "Export Library");
  EXPECT_STREQ(dialog_title(*save_text_purpose("exportNoteHtml", error)), "Export Note as HTML");
  EXPECT_STREQ(dialog_title(DialogPurpose::InsertImage), "Insert Image");
  // One error string serves all the lookups above, so this shows that success leaves it untouched.
  EXPECT_EQ(error, "");
}

TEST(DialogPurpose, APurposeOfTheOtherKindOrUnknownIsRefused) {
  std::string error;
  // A known purpose, but one for saving, so the message lists just the names valid for opening.
  EXPECT_FALSE(open_text_purpose("exportLibrary", error));
  EXPECT_EQ(error,
            "unknown dialog purpose `exportLibrary`, expected one of importLibrary, importLegacy");
  EXPECT_FALSE(save_text_purpose("importLibrary", error));
  EXPECT_EQ(
      error,
      "unknown dialog purpose `importLibrary`, expected one of exportLibrary, exportNoteHtml");
  EXPECT_FALSE(save_text_purpose("", error));
  // Names are matched by exact case.
  EXPECT_FALSE(open_text_purpose("ImportLibrary", error));
}

}  // namespace
}  // namespace vexalune::shell
