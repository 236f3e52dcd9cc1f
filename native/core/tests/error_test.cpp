/*
 * Pins down the exact text and JSON of native errors, along with the millisecond clock and the
 * empty document. Whole strings are compared, so a changed word, key order or extra field fails a
 * test. Most of the checks run from small case tables through shared assertions.
 */
#include "vx/error.h"

#include <gtest/gtest.h>

#include "vx/clock.h"
#include "vx/json.h"
#include "vx/records.h"

namespace vx {
namespace {

TEST(NativeErrorTest, JsonLeavesOutUnsetFieldsAndSortsKeys) {
  struct Case {
    NativeError error;
    std::string json;
  };
  const Case cases[] = {
      {NativeError::make("validation", "Folder name cannot be empty"),
       R"({"code":"validation","message":"Folder name cannot be empty"})"},
      {NativeError::revision_conflict("abc", 3, 5),
       R"({"actualRevision":5,"code":"revision-conflict","expectedRevision":3,)"
       R"("message":"Revision conflict for note abc: expected 3, found 5","noteId":"abc"})"},
      {NativeError::not_found("Note abc"),
       R"({"code":"not-found","message":"Note abc not found"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.to_json_text(), c.json);
    // Direct text and the dumped JSON value are two routes to the same output and must agree byte
    // for byte.
    EXPECT_EQ(dump_compact(c.error.to_json()), c.json);
  }
}

TEST(NativeErrorTest, ConstructorsAndConversions) {
  struct Case {
    NativeError error;
    std::string code;
    std::string message;
  };
  // Each factory picks the code and wraps the text it is given: not_found takes the subject, "Note
  // abc", and appends " not found", while the from_ functions put the source in front.
  const Case cases[] = {
      {NativeError::not_found("Note abc"), "not-found", "Note abc not found"},
      {NativeError::from_sqlite("no such table: x"), "persistence",
       "SQLite error: no such table: x"},
      {NativeError::from_json("bad"), "validation", "JSON error: bad"},
      {NativeError::from_io("Permission denied"), "persistence", "IO error: Permission denied"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.code, c.code);
    EXPECT_EQ(c.error.message, c.message);
    // These three fields are for revision conflicts; if even one were set, the whole expression
    // would be true.
    EXPECT_FALSE(c.error.note_id || c.error.expected_revision || c.error.actual_revision);
  }
  NativeError conflict = NativeError::revision_conflict("abc", 3, 5);
  EXPECT_EQ(conflict.note_id, "abc");
  EXPECT_EQ(conflict.expected_revision, 3);
  EXPECT_EQ(conflict.actual_revision, 5);
}

TEST(NativeErrorTest, DisplayAndDebugForms) {
  EXPECT_EQ(NativeError::not_found("Note 42").display(), "[not-found] Note 42 not found");
  EXPECT_EQ(NativeError::revision_conflict("n", 1, 2).debug(),
            "NativeError { code: \"revision-conflict\", message: \"Revision conflict for note n: "
            "expected 1, found 2\", note_id: Some(\"n\"), expected_revision: Some(1), "
            "actual_revision: Some(2) }");
  // Unlike the JSON form, the debug form lists unset fields, as None.
  EXPECT_EQ(NativeError::validation("x").debug(),
            "NativeError { code: \"validation\", message: \"x\", note_id: None, "
            "expected_revision: None, actual_revision: None }");
}

TEST(ClockTest, MillisecondsTruncateAndClampBefore1970) {
  using namespace std::chrono;
  using Tp = system_clock::time_point;
  struct Case {
    Tp t;
    int64_t expected;
  };
  // The first value is 123.999999 ms past a full second and must give 123, not 124. Five seconds
  // before the epoch gives 0, not -5000. The casts are needed because the system clock's tick may
  // be coarser than a nanosecond.
  const Case cases[] = {
      {Tp(duration_cast<system_clock::duration>(nanoseconds(1700000000123999999LL))),
       1700000000123},
      {Tp(), 0},
      {Tp(duration_cast<system_clock::duration>(seconds(-5))), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(millis_since_epoch(c.t), c.expected);
  // Only a lower bound is possible here, since this reads the real clock.
  EXPECT_GT(current_time_ms(), 1700000000000);
}

TEST(DefaultContentTest, OneEmptyParagraph) {
  // The empty paragraph has no "content" key at all, not an empty array.
  EXPECT_EQ(dump_compact(empty_document()), R"({"content":[{"type":"paragraph"}],"type":"doc"})");
}

}  // namespace
}  // namespace vx
