// Refusal texts quote at most the first 200 characters of the value they
// name, followed by "…"; the rest of each text is as it always was.
#include "test_support.h"
#include "vx/record_reader.h"

namespace vx::testing {
namespace {

// The UTF-8 bytes of "…", spelled out so that the comparison does not depend on the compiler's
// character set.
const std::string kEllipsis = "\xE2\x80\xA6";

class ErrorTextTest : public StoreTest {};

TEST_F(ErrorTextTest, LongValuesAreCutInEveryText) {
  const std::string id(300, 'n');
  const std::string cut = std::string(200, 'n') + kEllipsis;
  // The part that makes this id unacceptable comes after 250 characters, so the expected message
  // ends before reaching it.
  const std::string unsafe = std::string(250, 'x') + "/..";
  Folder folder = make_folder("Work");
  PortableLibrary cycle;
  cycle.schema_version = 1;
  // A folder that is its own parent is the shortest possible cycle. The message quotes the
  // folder's name and not its id, so the long text goes into the name.
  cycle.folders = {Folder{"a", "a", std::string(1000, 'c'), 0, 1, 1, std::nullopt}};

  struct Case {
    std::string what;
    NativeError error;
    std::string message;
  };
  // The calls run while this table is being built, all against one store. `folder` really exists,
  // so "move" can fail only on the note and "move folder" only on the parent. The last entry
  // builds its error directly.
  const Case cases[] = {
      {"save", err(db().save_note({id, 1, "t", paragraph_doc("x")}, 1)),
       "Note " + cut + " not found"},
      {"move", err(db().move_note(id, folder.id, 1)), "Note " + cut + " not found"},
      {"trash", err(db().set_trashed(id, true, 1)), "Note " + cut + " not found"},
      {"duplicate", err(db().duplicate_note(id, 1)), "Note " + cut + " not found"},
      {"rename", err(db().rename_folder(id, "x", 1)), "Folder " + cut + " not found"},
      {"parent", err(db().create_folder("x", id, 1)), "Parent folder " + cut + " not found"},
      {"move folder", err(db().move_folder(folder.id, id, 0, 1)), "Parent " + cut + " not found"},
      {"attachment id",
       err(db().add_attachment("a", "image/png", std::vector<uint8_t>{}, unsafe, 1)),
       "Unsafe attachment id: " + std::string(200, 'x') + kEllipsis},
      {"cycle", err(db().import_library(cycle, 1)),
       "Import contains a folder cycle at \"" + std::string(200, 'c') + kEllipsis + "\""},
      {"conflict", NativeError::revision_conflict(id, 3, 5),
       "Revision conflict for note " + cut + ": expected 3, found 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.message, c.message) << c.what;
  // The conflict's own field keeps the whole id.
  EXPECT_EQ(NativeError::revision_conflict(id, 3, 5).note_id, id);
  // Short values are quoted whole, as before.
  EXPECT_EQ(err(db().move_note("abc", folder.id, 1)).message, "Note abc not found");
}

TEST_F(ErrorTextTest, RecordReaderQuotesTheStartOfAString) {
  // The input is 4,194,304 characters long, yet the message keeps 200 of them. The closing quote
  // comes after the ellipsis.
  EXPECT_EQ(reader::invalid_type(Json(std::string(4 << 20, 's')), "i64"),
            "invalid type: string \"" + std::string(200, 's') + kEllipsis + "\", expected i64");
  // A quote inside the value comes out escaped, so the end of the quoted string stays clear.
  EXPECT_EQ(reader::invalid_type(Json("x\"y"), "i64"),
            "invalid type: string \"x\\\"y\", expected i64");
}

}  // namespace
}  // namespace vx::testing
