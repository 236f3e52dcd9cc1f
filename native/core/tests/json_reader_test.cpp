#include "json_reader.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonReaderTest, RefusesNestingDeeperThan128Levels) {
  EXPECT_TRUE(parse_json_value(nested(128)).ok());
  EXPECT_TRUE(parse_json_value("{\"a\":" + nested(127) + "}").ok());

  for (std::size_t depth : {129u, 200000u}) {
    Result<Json> r = parse_json_value(nested(depth));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, "validation");
    EXPECT_EQ(r.error().message,
              "JSON error: parse error at line 1, column 129: nesting deeper than 128 levels");
    EXPECT_TRUE(check_json(nested(depth)).has_value());
  }
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_json_value("[\"" + std::string(500, '[') + "\"]").ok());
}

TEST(JsonReaderTest, ReportsPositionAndReason) {
  JsonParse parsed = parse_json("{\"type\":\"doc\",\"content\":[");
  const auto* e = std::get_if<JsonParseError>(&parsed);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line, 1u);
  EXPECT_EQ(e->column, 26u);
  EXPECT_NE(e->reason.find("unexpected end of input"), std::string::npos) << e->reason;
  EXPECT_EQ(e->message.rfind("parse error at line 1, column 26: ", 0), 0u) << e->message;
}

// The quick check used by the listing must agree with the full reader on
// every text: a wrong "valid" would hide a broken note.
TEST(JsonReaderTest, CheckAgreesWithFullParse) {
  const std::string cases[] = {
      "",
      " ",
      "null",
      "true",
      "tru",
      "0",
      "-0",
      "01",
      "-",
      "1.",
      "1.5",
      "1e5",
      "1e400",
      "-1E-400",
      std::string(400, '9'),
      "18446744073709551616",
      "\"a\\u00e9\"",
      "\"\\ud83d\\ude00\"",
      "\"\\ud83d\"",
      "\"\\ude00\"",
      "\"\\x\"",
      "\"tab\there\"",
      std::string("\"nul\0\"", 6),
      "\"\xc3\xa9\"",
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "\"\xf0\x9f\x98\x80\"",
      "\"\xf0\x9f\x98\"",
      "{\"a\":1,}",
      "[1,]",
      "[1 2]",
      "{\"a\" 1}",
      "{1:2}",
      "{\"type\":\"doc\",\"content\":[{\"type\":\"paragraph\"}]}",
      " [ 1 , { \"k\" : [ ] } ] \n",
      "[1] x",
      "[1]]",
      "/* c */ 1",
      nested(128),
      nested(129),
      "\xef\xbb\xbf{}",
  };
  for (const std::string& text : cases) {
    JsonParse full = parse_json(text);
    std::optional<JsonParseError> quick = check_json(text);
    ASSERT_EQ(std::holds_alternative<Json>(full), !quick.has_value()) << "text: " << text;
    if (quick) {
      EXPECT_EQ(quick->message, std::get<JsonParseError>(full).message) << text;
    }
  }
}

TEST(JsonReaderTest, WritesObjectKeysInByteOrder) {
  Result<Json> v = parse_json_value(R"({"type":"doc","content":[{"b":1,"a":{"z":0,"Z":1}}]})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(dump_compact(*v), R"({"content":[{"a":{"Z":1,"z":0},"b":1}],"type":"doc"})");
}

}  // namespace
}  // namespace vx
