#include <gtest/gtest.h>

#include "vx/json.h"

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

TEST(JsonReaderTest, ErrorsWithoutAPositionGetOne) {
  JsonParse parsed = parse_json("[1,\n 1e400]");
  const auto* e = std::get_if<JsonParseError>(&parsed);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message, "parse error at line 2, column 6: number overflow parsing '1e400'");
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

// The reader builds common documents itself; the value must be the one the
// library builds, down to the kind of each number.
TEST(JsonReaderTest, BuildsTheSameValueAsTheLibrary) {
  const std::string cases[] = {
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text",)"
      R"("text":"Hi","marks":[{"type":"bold"}]}]}]})",
      R"({"a":1,"a":2,"b":{"a":[true,false,null]}})",
      R"("\u00e9\u4e2d\n\t\"\\\/\b\f\r\u0000x")",
      "[-5, 0, -0, 123456789012345678, -123456789012345678, 999999999999999999]",
      "[-5, 0, -0, 123456789012345678, -123456789012345678, 1234567890123456789, "
      "18446744073709551615, 18446744073709551616, -9223372036854775809, 1.5, 2.0, -0.0, 1e3]",
      "\"caf\xc3\xa9 \xf0\x9f\x98\x80\"",
      " { \"k\" : [ 1 , [ ] , { } ] } ",
      R"("\ud83d\ude00")",
      "[" + std::string(127, '[') + std::string(127, ']') + "]",
      R"({"attrs":{"colwidth":null,"level":2,"widthPercent":100,"start":-1}})",
  };
  for (const std::string& text : cases) {
    Json expected = Json::parse(text);
    JsonParse got = parse_json(text);
    ASSERT_TRUE(std::holds_alternative<Json>(got)) << text;
    const Json& value = std::get<Json>(got);
    EXPECT_EQ(value, expected) << text;
    EXPECT_EQ(dump_compact(value), dump_compact(expected)) << text;
    // Same number kinds at every depth.
    std::vector<std::pair<const Json*, const Json*>> stack{{&value, &expected}};
    while (!stack.empty()) {
      auto [a, b] = stack.back();
      stack.pop_back();
      ASSERT_EQ(a->type(), b->type()) << text << " at " << b->dump();
      if (a->is_structured()) {
        ASSERT_EQ(a->size(), b->size());
        auto ia = a->begin();
        for (auto ib = b->begin(); ib != b->end(); ++ia, ++ib) stack.push_back({&*ia, &*ib});
      }
    }
  }
}

// Strings are read eight bytes at a time between special bytes: each special
// byte, escaped or raw, valid or not, at every offset around those steps must
// give the library's own value or its own failure.
TEST(JsonReaderTest, StringsReadAsTheLibraryReadsThem) {
  const std::string specials[] = {
      "\\\"",    "\\\\",           "\\/",          "\\n",
      "\\u00e9", "\\ud83d\\ude00", "\\ud800",      "\\q",
      "\x01",    "\x1f",           "\x7f",         "\"",
      "\\",      "\xc3\xa9",       "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "\xff",    "\xc3",           "\xc0\xaf",     "\xed\xa0\x80",
  };
  for (const std::string& special : specials) {
    for (std::size_t at = 0; at <= 17; ++at) {
      std::string inner(17, 'a');
      inner.insert(at, special);
      for (const std::string& text :
           {"\"" + inner + "\"", "{\"" + inner + "\":[\"" + inner + "\"]}"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        JsonParse got = parse_json(text);
        std::optional<JsonParseError> checked = check_json(text);
        Json expected = Json::parse(text, nullptr, false);
        ASSERT_EQ(std::holds_alternative<Json>(got), !expected.is_discarded());
        ASSERT_EQ(checked.has_value(), expected.is_discarded());
        if (checked) {
          EXPECT_EQ(checked->message, std::get<JsonParseError>(got).message);
        } else {
          EXPECT_EQ(std::get<Json>(got), expected);
        }
      }
    }
  }
}

TEST(JsonReaderTest, WritesObjectKeysInByteOrder) {
  Result<Json> v = parse_json_value(R"({"type":"doc","content":[{"b":1,"a":{"z":0,"Z":1}}]})");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(dump_compact(*v), R"({"content":[{"a":{"Z":1,"z":0},"b":1}],"type":"doc"})");
}

TEST(JsonReaderTest, FindsAKeyNamedTwiceInOneObject) {
  struct Case {
    std::string text;
    bool duplicate;
  };
  const Case cases[] = {
      {R"({"a":1,"a":2})", true},
      {R"([{"x":{"b":[],"b":null}}])", true},
      {R"({"a":{"a":1},"b":{"a":2}})", false},  // the same key in different objects
      {R"([{"a":1},{"a":1}])", false},
      {R"(["a","a"])", false},
      {R"({"a":1,"a":)", true},  // found before the text breaks off
      {R"({"b":1,)", false},     // does not parse
      {std::string(128, '[') + R"({"a":1,"a":2})" + std::string(128, ']'), false},  // too deep
      {std::string(127, '[') + R"({"a":1,"a":2})" + std::string(127, ']'), true},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(has_duplicate_keys(c.text), c.duplicate) << c.text;
  }
}

}  // namespace
}  // namespace vx
