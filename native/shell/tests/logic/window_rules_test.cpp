/*
 * Pins down the functions that pick window labels, recognise them, title library windows and build
 * the page address of a note window. They work on plain strings, so the tests open no window and
 * compare exact results, mostly from tables of cases. In those tables SCOPED_TRACE puts the case's
 * name or id into a failure message, since the same EXPECT line serves each row.
 */
#include "window_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexalune::shell {
namespace {

// Both ends are included and number 1 is the bare "main": main_labels(1, 3) gives main, main-2,
// main-3.
std::vector<std::string> main_labels(int from, int to) {
  std::vector<std::string> labels;
  for (int n = from; n <= to; ++n) labels.push_back(n == 1 ? "main" : "main-" + std::to_string(n));
  return labels;
}

TEST(NextLibraryLabel, TakesTheLowestFreeLabel) {
  struct Case {
    const char* name;
    std::vector<std::string> open;
    std::optional<std::string> expected;
  };
  std::vector<std::string> all_but_377 = main_labels(1, 500);
  // Numbers start at 1 and indexes at 0, so index 376 holds "main-377". That leaves 499 labels
  // with one gap.
  all_but_377.erase(all_but_377.begin() + 376);
  std::vector<std::string> full_with_notes = main_labels(1, 500);
  // The list now has 501 entries, of which 500 are library labels; the answer must still be
  // nullopt.
  full_with_notes.push_back("note-abc");
  const std::vector<Case> cases = {
      {"nothing open", {}, "main"},
      {"only main", {"main"}, "main-2"},
      {"main closed, main-2 open", {"main-2"}, "main"},
      {"gap is reused", {"main", "main-3", "main-2", "main-5"}, "main-4"},
      {"note windows do not count", {"main", "note-main2", "note-"}, "main-2"},
      {"last free label", all_but_377, "main-377"},
      {"500 open", main_labels(1, 500), std::nullopt},
      {"500 open beside note windows", full_with_notes, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(next_library_label(c.open), c.expected);
  }
}

TEST(LibraryWindows, SortsLabelsAsBytesAndTitlesThem) {
  // Byte order compares '1' with '2' first, so "main-10" comes before "main-2".
  const std::vector<LibraryWindow> expected = {
      {"main", "Vexalune"}, {"main-10", "Vexalune 10"}, {"main-2", "Vexalune 2"}};
  EXPECT_EQ(library_windows({"main-2", "note-x", "main-10", "main"}), expected);
  EXPECT_TRUE(library_windows({"note-a", "note-"}).empty());
}

TEST(LibraryLabel, KnowsLibraryWindowsByPrefix) {
  EXPECT_TRUE(is_library_label("main"));
  EXPECT_TRUE(is_library_label("main-2"));
  // The prefix alone is not enough: after "main" the label must end or go on with a hyphen.
  EXPECT_FALSE(is_library_label("mainx"));
  EXPECT_FALSE(is_library_label("note-main"));
  EXPECT_FALSE(is_library_label(""));
}

TEST(NoteWindowLabel, KeepsFortyAsciiLettersAndDigits) {
  struct Case {
    std::string id;
    std::string label;
  };
  // Characters are dropped before the cut to 40. In the last row the hyphen goes first, so "a" and
  // 39 times "b" fill the 40 and "cd" falls off.
  const std::vector<Case> cases = {
      {"seed-note-1", "note-seednote1"},
      {"0b5c6f2e-8d1a-4c3b-9e7f-1a2b3c4d5e6f", "note-0b5c6f2e8d1a4c3b9e7f1a2b3c4d5e6f"},
      {"", "note-"},
      {"-_ ./?", "note-"},
      {"\xC3\x84\xC3\xA9z\xE2\x82\xAC"
       "9",
       "note-z9"},  // non-ASCII letters are dropped
      {std::string(45, 'a') + "b", "note-" + std::string(40, 'a')},
      {"a-" + std::string(39, 'b') + "cd", "note-a" + std::string(39, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(note_window_label(c.id), c.label);
  }
  // Ids that agree in their first 40 letters and digits share one window.
  EXPECT_EQ(note_window_label(std::string(40, 'x') + "1"),
            note_window_label(std::string(40, 'x') + "2"));
}

TEST(NoteWindowPage, CarriesTheIdPercentEncoded) {
  struct Case {
    std::string id;
    std::string page;
  };
  // An "&" or "=" left as it is would let an id add a query parameter of its own. Encoding works
  // on UTF-8 bytes, so one two-byte letter becomes two escapes.
  const std::vector<Case> cases = {
      {"seed-note-1", "index.html?noteWindow=seed-note-1"},
      {"0b5c6f2e-8d1a-4c3b-9e7f-1a2b3c4d5e6f",
       "index.html?noteWindow=0b5c6f2e-8d1a-4c3b-9e7f-1a2b3c4d5e6f"},
      {"a&noteWindow=b", "index.html?noteWindow=a%26noteWindow%3Db"},
      {"x y+z#w%", "index.html?noteWindow=x%20y%2Bz%23w%25"},
      {"\xC3\xA9", "index.html?noteWindow=%C3%A9"},
      {"", "index.html?noteWindow="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(note_window_page(c.id), c.page);
  }
}

}  // namespace
}  // namespace vexalune::shell
