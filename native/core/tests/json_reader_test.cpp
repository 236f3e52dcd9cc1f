/*
 * Checks how JSON text is read, refused and written: the exact wording and position of faults in
 * broken text, the values built from valid text, and the agreement between the ways of reading it.
 * A text goes to parse_json, which yields either a value or a JsonParseError, to check_json, which
 * yields just the error when there is one, or to parse_json_value, which puts "JSON error: "
 * before the same message. Some tests compare against tables of expected results, others against
 * what Json::parse makes of the same text. The tests keep no state between them and share just two
 * small text builders, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "vx/json.h"

namespace vx {
namespace {

// Puts all openers first and all closers after them, so nested(3) is "[[[]]]": the innermost array
// is empty and the opener at column n is the one that enters level n. That makes the column in a
// nesting fault equal to the level refused. A depth of 0 gives an empty string, which is not valid
// JSON.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

// Tests both sides of the limit, then a depth far beyond it. The limit has to stop the reader
// while it is still going down, because a text of 200000 brackets must come back as an ordinary
// error.
TEST(JsonReaderTest, RefusesNestingDeeperThan128Levels) {
  // The limit is inclusive: 128 levels still parse, and the first refusal comes at 129.
  EXPECT_TRUE(parse_json_value(nested(128)).ok());
  // An object uses up a level just as an array does. The outer braces are level 1 and the 127
  // arrays inside fill levels 2 to 128, so this text sits exactly on the limit.
  EXPECT_TRUE(parse_json_value("{\"a\":" + nested(127) + "}").ok());

  // 129 is the smallest depth refused. 200000 must give the very same message, which shows that
  // the fault is placed at the first bracket past the limit and not at the deepest one.
  for (std::size_t depth : {129u, 200000u}) {
    Result<Json> r = parse_json_value(nested(depth));
    // Fatal on purpose: the lines below read the error, which is there only when the parse failed.
    ASSERT_FALSE(r.ok());
    // Callers of parse_json_value get a code beside the message, and text nested too deep is
    // reported under the validation code.
    EXPECT_EQ(r.error().code, "validation");
    // Column 129 is the bracket that would open level 129, whatever follows it. The text after
    // "JSON error: " is the message that parse_json gives for the same fault.
    EXPECT_EQ(r.error().message,
              "JSON error: parse error at line 1, column 129: nesting deeper than 128 levels");
    // check_json returns an optional error, so having a value means the text was refused. It has
    // to apply the same depth limit as the full reader.
    EXPECT_TRUE(check_json(nested(depth)).has_value());
  }
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_json_value("[\"" + std::string(500, '[') + "\"]").ok());
  // A text that carries documents may nest deeper by its own levels; its
  // fault is named by the documents' limit.
  EXPECT_TRUE(std::holds_alternative<Json>(parse_json(nested(131), 131)));
  // The second argument raises the limit for this call: 131 leaves three levels for the carrying
  // text around a document of 128. Column 132 shows that the raised limit decides where reading
  // stops, although the message still speaks of 128 levels.
  JsonParse carried = parse_json(nested(132), 131);
  // std::get below would throw if the variant held a value, so the test has to stop here in that
  // case.
  ASSERT_TRUE(std::holds_alternative<JsonParseError>(carried));
  EXPECT_EQ(std::get<JsonParseError>(carried).message,
            "parse error at line 1, column 132: nesting deeper than 128 levels");
}

// A fault quotes at most the first 200 characters of the token it stopped
// at, followed by "…", however long the token: the rest of the text is as
// for a short one.
TEST(JsonReaderTest, QuotesTheStartOfALongToken) {
  // The three UTF-8 bytes of the ellipsis character, written as escapes so that the expected text
  // does not depend on the encoding of this source file.
  const std::string ellipsis = "\xE2\x80\xA6";
  // 4 << 20 is 4194304 bytes, over twenty thousand times the 200 characters that may be quoted, so
  // a message that carried the whole token would fail the comparison at once.
  const std::string body(4 << 20, 'a');
  struct Case {
    std::string text;
    // The fault text without the "parse error at line …, column …" part, which would otherwise
    // bring the size of body into the expected strings.
    std::string reason;
  };
  // The 200 characters are counted from the start of the token. For a string the opening quote is
  // one of them, which leaves 199 letters, while the number has no quote and shows 200 nines. The
  // bracket before the first and third tokens is not part of the quote. In the second case the bad
  // escape lies at the far end of the token, yet the message still shows its beginning.
  const Case cases[] = {
      {"[\"" + body,
       "syntax error while parsing value - invalid string: missing closing quote; last read: "
       "'\"" +
           std::string(199, 'a') + ellipsis + "'"},
      {"\"" + body + "\\ud800\"",
       "syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF must be "
       "followed by U+DC00..U+DFFF; last read: '\"" +
           std::string(199, 'a') + ellipsis + "'"},
      {"[" + std::string(500, '9') + "e999]",
       "number overflow parsing '" + std::string(200, '9') + ellipsis + "'"},
  };
  for (const Case& c : cases) {
    // A fresh result for each text. The next line guards the std::get that follows, which throws
    // if the long token was accepted.
    JsonParse parsed = parse_json(c.text);
    ASSERT_TRUE(std::holds_alternative<JsonParseError>(parsed));
    EXPECT_EQ(std::get<JsonParseError>(parsed).reason, c.reason);
  }
}

// Checks the separate fields of the error as well as the joined message, since a caller may read
// line and column without taking the text apart.
TEST(JsonReaderTest, ReportsPositionAndReason) {
  // The text is 25 characters long and breaks off inside the open array. End of input is reported
  // one place past the last character, hence column 26.
  JsonParse parsed = parse_json("{\"type\":\"doc\",\"content\":[");
  // std::get_if gives a null pointer when the variant holds a value instead of an error. The
  // pointer refers into parsed, so parsed must stay alive and unchanged while e is in use.
  const auto* e = std::get_if<JsonParseError>(&parsed);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->line, 1u);
  EXPECT_EQ(e->column, 26u);
  // Looks for a part of the reason only; the complete wording for this same text is fixed in the
  // table of faults further down.
  EXPECT_NE(e->reason.find("unexpected end of input"), std::string::npos) << e->reason;
  // rfind with a start of 0 can match only at index 0, so this is a test for a prefix: the
  // position must open the message.
  EXPECT_EQ(e->message.rfind("parse error at line 1, column 26: ", 0), 0u) << e->message;
}

// A number that is too large is well formed, so the fault lies in its value and not in the
// grammar. It must still be reported with a line and a column like the other faults.
TEST(JsonReaderTest, ErrorsWithoutAPositionGetOne) {
  // 1e400 is beyond the range of a double, which ends near 1.8e308. On the second line the space
  // is column 1 and the number fills columns 2 to 6, so the reported column 6 is the last
  // character of the number, not its first.
  JsonParse parsed = parse_json("[1,\n 1e400]");
  const auto* e = std::get_if<JsonParseError>(&parsed);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message, "parse error at line 2, column 6: number overflow parsing '1e400'");
}

// Joins copies of a piece of several characters, which the count constructor of std::string cannot
// do. The depth table uses it for 129 openings of five characters each: the last brace stands at
// 128 * 5 + 1 = 641, the column expected there. Zero times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The texts users see for every kind of fault, with the place they point at.
// The quick check and the conversion to a store error say the same.
TEST(JsonReaderTest, NamesEachFaultAndWhereItIs) {
  struct Case {
    // A std::string and not a C string, because some texts contain a NUL byte. Those are built
    // with an explicit length, such as 7 for "[1]", a NUL and "xyz"; without it the text would end
    // at the NUL and become the valid "[1]".
    std::string text;
    // Lines and columns start at 1 and columns count bytes: in "\xc3\xa9" followed by a space and
    // x, the two-byte letter takes columns 2 and 3 and x is at column 6. A tab counts as one
    // column and a byte order mark as three. Only a line feed starts a new line. Column 0 appears
    // when the last byte consumed was a line feed, as in "1 2\n", where the newline ends the
    // number.
    std::string message;
  };
  // The quoted part of a bad literal starts at the last string or number before it, or at the
  // start of the text if there was none: [true, x] is quoted from the bracket, {"a":nul} from the
  // key. A NUL after the complete value is quoted alone. Control characters appear as <U+000A> and
  // the like, while other bytes are copied raw. After a complete value, or where one token was
  // required, the message also ends with what was expected.
  const Case cases[] = {
      // Empty input and white space only.
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {" ",
       "parse error at line 1, column 2: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"\n\n",
       "parse error at line 3, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"\t \r\n ",
       "parse error at line 2, column 2: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      // Text that breaks off inside each kind of value.
      {"\"abc",
       "parse error at line 1, column 5: syntax error while parsing value - invalid string: "
       "missing closing quote; last read: '\"abc'"},
      {"[\"abc",
       "parse error at line 1, column 6: syntax error while parsing value - invalid string: "
       "missing closing quote; last read: '\"abc'"},
      {"{\"a\":\"b",
       "parse error at line 1, column 8: syntax error while parsing value - invalid string: "
       "missing closing quote; last read: '\"b'"},
      {"\"abc\\",
       "parse error at line 1, column 6: syntax error while parsing value - invalid string: "
       "forbidden character after backslash; last read: '\"abc\\'"},
      {"-",
       "parse error at line 1, column 2: syntax error while parsing value - invalid number; "
       "expected digit after '-'; last read: '-'"},
      {"1.",
       "parse error at line 1, column 3: syntax error while parsing value - invalid number; "
       "expected digit after '.'; last read: '1.'"},
      {"1e",
       "parse error at line 1, column 3: syntax error while parsing value - invalid number; "
       "expected '+', '-', or digit after exponent; last read: '1e'"},
      {"1e+",
       "parse error at line 1, column 4: syntax error while parsing value - invalid number; "
       "expected digit after exponent sign; last read: '1e+'"},
      {"-1.5E-",
       "parse error at line 1, column 7: syntax error while parsing value - invalid number; "
       "expected digit after exponent sign; last read: '-1.5E-'"},
      {"[-",
       "parse error at line 1, column 3: syntax error while parsing value - invalid number; "
       "expected digit after '-'; last read: '-'"},
      {"tr",
       "parse error at line 1, column 3: syntax error while parsing value - invalid literal; last "
       "read: 'tr'"},
      {"fals",
       "parse error at line 1, column 5: syntax error while parsing value - invalid literal; last "
       "read: 'fals'"},
      {"nul",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: 'nul'"},
      {"[tr",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: '[tr'"},
      {"[",
       "parse error at line 1, column 2: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"[1",
       "parse error at line 1, column 3: syntax error while parsing array - unexpected end of "
       "input; expected ']'"},
      {"[1,",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"[[]",
       "parse error at line 1, column 4: syntax error while parsing array - unexpected end of "
       "input; expected ']'"},
      {"{",
       "parse error at line 1, column 2: syntax error while parsing object key - unexpected end of "
       "input; expected string literal"},
      {"{\"a\"",
       "parse error at line 1, column 5: syntax error while parsing object separator - unexpected "
       "end of input; expected ':'"},
      {"{\"a\":",
       "parse error at line 1, column 6: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"{\"a\":1",
       "parse error at line 1, column 7: syntax error while parsing object - unexpected end of "
       "input; expected '}'"},
      {"{\"a\":1,",
       "parse error at line 1, column 8: syntax error while parsing object key - unexpected end of "
       "input; expected string literal"},
      {"{\"a\":{}",
       "parse error at line 1, column 8: syntax error while parsing object - unexpected end of "
       "input; expected '}'"},
      {"{\"type\":\"doc\",\"content\":[",
       "parse error at line 1, column 26: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      // Bad literals and words JSON does not have.
      {"tru e",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: 'tru '"},
      {"trux",
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: 'trux'"},
      {"nulll",
       "parse error at line 1, column 5: syntax error while parsing value - invalid literal; last "
       "read: 'nulll'; expected end of input"},
      {"True",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: 'T'"},
      {"x",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: 'x'"},
      {"[true, x]",
       "parse error at line 1, column 8: syntax error while parsing value - invalid literal; last "
       "read: '[true, x'"},
      {"[true,false,null,x",
       "parse error at line 1, column 18: syntax error while parsing value - invalid literal; last "
       "read: '[true,false,null,x'"},
      {"[\"abc\",tx]",
       "parse error at line 1, column 9: syntax error while parsing value - invalid literal; last "
       "read: '\"abc\",tx'"},
      {"{\"a\":nul}",
       "parse error at line 1, column 9: syntax error while parsing value - invalid literal; last "
       "read: '\"a\":nul}'"},
      {"undefined",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: 'u'"},
      {"NaN",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: 'N'"},
      {"Infinity",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: 'I'"},
      {"-Infinity",
       "parse error at line 1, column 2: syntax error while parsing value - invalid number; "
       "expected digit after '-'; last read: '-I'"},
      {"+1",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '+'"},
      {".5",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '.'"},
      {"01",
       "parse error at line 1, column 2: syntax error while parsing value - unexpected number "
       "literal; expected end of input"},
      {"-01",
       "parse error at line 1, column 3: syntax error while parsing value - unexpected number "
       "literal; expected end of input"},
      {"0x10",
       "parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
       "read: '0x'; expected end of input"},
      {"1.e5",
       "parse error at line 1, column 3: syntax error while parsing value - invalid number; "
       "expected digit after '.'; last read: '1.e'"},
      {"'single'",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '''"},
      // Bad escapes, \u sequences and lone surrogates.
      {"\"\\x\"",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "forbidden character after backslash; last read: '\"\\x'"},
      {"\"\\'\"",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "forbidden character after backslash; last read: '\"\\''"},
      {"\"\\U0041\"",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "forbidden character after backslash; last read: '\"\\U'"},
      {"\"\\u12\"",
       "parse error at line 1, column 6: syntax error while parsing value - invalid string: '\\u' "
       "must be followed by 4 hex digits; last read: '\"\\u12\"'"},
      {"\"\\u00G0\"",
       "parse error at line 1, column 6: syntax error while parsing value - invalid string: '\\u' "
       "must be followed by 4 hex digits; last read: '\"\\u00G'"},
      {"\"\\u\"",
       "parse error at line 1, column 4: syntax error while parsing value - invalid string: '\\u' "
       "must be followed by 4 hex digits; last read: '\"\\u\"'"},
      {"\"\\u12",
       "parse error at line 1, column 6: syntax error while parsing value - invalid string: '\\u' "
       "must be followed by 4 hex digits; last read: '\"\\u12'"},
      {"\"\\ud800\"",
       "parse error at line 1, column 8: syntax error while parsing value - invalid string: "
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"},
      {"\"\\ud800x\"",
       "parse error at line 1, column 8: syntax error while parsing value - invalid string: "
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800x'"},
      {"\"\\ud800\\n\"",
       "parse error at line 1, column 9: syntax error while parsing value - invalid string: "
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\\n'"},
      {"\"\\ud800\\u0041\"",
       "parse error at line 1, column 13: syntax error while parsing value - invalid string: "
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: "
       "'\"\\ud800\\u0041'"},
      {"\"\\udc00\"",
       "parse error at line 1, column 7: syntax error while parsing value - invalid string: "
       "surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF; last read: '\"\\udc00'"},
      {"\"\\ud800\\udbff\"",
       "parse error at line 1, column 13: syntax error while parsing value - invalid string: "
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: "
       "'\"\\ud800\\udbff'"},
      {"\"\\ud800\\u12\"",
       "parse error at line 1, column 12: syntax error while parsing value - invalid string: '\\u' "
       "must be followed by 4 hex digits; last read: '\"\\ud800\\u12\"'"},
      {"\"\\ud83d",
       "parse error at line 1, column 8: syntax error while parsing value - invalid string: "
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud83d'"},
      {"\"\\ud83d\\",
       "parse error at line 1, column 9: syntax error while parsing value - invalid string: "
       "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud83d\\'"},
      {"\"\\ud83d\\u",
       "parse error at line 1, column 10: syntax error while parsing value - invalid string: '\\u' "
       "must be followed by 4 hex digits; last read: '\"\\ud83d\\u'"},
      // Control characters, in strings and outside them.
      {"\"\x01\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"<U+0001>'"},
      {"\"tab\there\"",
       "parse error at line 1, column 5: syntax error while parsing value - invalid string: "
       "control character U+0009 (HT) must be escaped to \\u0009 or \\t; last read: "
       "'\"tab<U+0009>'"},
      {"\"line\nbreak\"",
       "parse error at line 2, column 0: syntax error while parsing value - invalid string: "
       "control character U+000A (LF) must be escaped to \\u000A or \\n; last read: "
       "'\"line<U+000A>'"},
      {"\"\r\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "control character U+000D (CR) must be escaped to \\u000D or \\r; last read: '\"<U+000D>'"},
      {"\"\x1f\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "control character U+001F (US) must be escaped to \\u001F; last read: '\"<U+001F>'"},
      {"\"\x08\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "control character U+0008 (BS) must be escaped to \\u0008 or \\b; last read: '\"<U+0008>'"},
      {"\"\x0c\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "control character U+000C (FF) must be escaped to \\u000C or \\f; last read: '\"<U+000C>'"},
      {"\"\x0b\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "control character U+000B (VT) must be escaped to \\u000B; last read: '\"<U+000B>'"},
      {std::string("\"nul\0\"", 6),
       "parse error at line 1, column 5: syntax error while parsing value - invalid string: "
       "control character U+0000 (NUL) must be escaped to \\u0000; last read: '\"nul<U+0000>'"},
      {"[\x01]",
       "parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
       "read: '[<U+0001>'"},
      {"\x01",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '<U+0001>'"},
      {std::string("[\0", 2),
       "parse error at line 1, column 2: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {std::string("\0", 1),
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      // A NUL after the value is no end of the text.
      {std::string("[1]\0xyz", 7),
       "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last "
       "read: '<U+0000>'; expected end of input"},
      {std::string("{\"a\":1} \0", 9),
       "parse error at line 1, column 9: syntax error while parsing value - invalid literal; last "
       "read: '<U+0000>'; expected end of input"},
      {std::string("1\n\0", 3),
       "parse error at line 2, column 1: syntax error while parsing value - invalid literal; last "
       "read: '<U+0000>'; expected end of input"},
      {"\"<U+0001>\x01\"",
       "parse error at line 1, column 10: syntax error while parsing value - invalid string: "
       "control character U+0001 (SOH) must be escaped to \\u0001; last read: "
       "'\"<U+0001><U+0001>'"},
      // Bytes that are not UTF-8, and the byte order mark.
      {"\"\xff\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xff'"},
      {"\"\xc3\"",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xc3\"'"},
      {"\"\xc3",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xc3'"},
      {"\"\xc3(\"",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xc3('"},
      {"\"\xc0\xaf\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xc0'"},
      {"\"\xed\xa0\x80\"",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xed\xa0'"},
      {"\"\xf4\x90\x80\x80\"",
       "parse error at line 1, column 3: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xf4\x90'"},
      {"\"\xf0\x9f\x98\"",
       "parse error at line 1, column 5: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xf0\x9f\x98\"'"},
      {"\"\xe2\x82\"",
       "parse error at line 1, column 4: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\xe2\x82\"'"},
      {"\"\x80\"",
       "parse error at line 1, column 2: syntax error while parsing value - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"\x80'"},
      {"\xff",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '\xff'"},
      {"[\xc3\xa9]",
       "parse error at line 1, column 2: syntax error while parsing value - invalid literal; last "
       "read: '[\xc3'"},
      {"\xef\xbb",
       "parse error at line 1, column 3: syntax error while parsing value - invalid BOM; must be "
       "0xEF 0xBB 0xBF if given; last read: '\xef\xbb'"},
      {"\xef",
       "parse error at line 1, column 2: syntax error while parsing value - invalid BOM; must be "
       "0xEF 0xBB 0xBF if given; last read: '\xef'"},
      {"\xefx",
       "parse error at line 1, column 2: syntax error while parsing value - invalid BOM; must be "
       "0xEF 0xBB 0xBF if given; last read: '\xefx'"},
      {"\xef\xbb\xbf",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      {"\xef\xbb\xbf  tx",
       "parse error at line 1, column 7: syntax error while parsing value - invalid literal; last "
       "read: '\xef\xbb\xbf  tx'"},
      {"\xef\xbb\xbf\"a",
       "parse error at line 1, column 6: syntax error while parsing value - invalid string: "
       "missing closing quote; last read: '\"a'"},
      // Text after the value.
      {"[1] x",
       "parse error at line 1, column 5: syntax error while parsing value - invalid literal; last "
       "read: '1] x'; expected end of input"},
      {"[1]]",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; "
       "expected end of input"},
      {"{} {}",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected '{'; "
       "expected end of input"},
      {"1 2",
       "parse error at line 1, column 3: syntax error while parsing value - unexpected number "
       "literal; expected end of input"},
      {"\"a\" \"b\"",
       "parse error at line 1, column 7: syntax error while parsing value - unexpected string "
       "literal; expected end of input"},
      {"null,",
       "parse error at line 1, column 5: syntax error while parsing value - unexpected ','; "
       "expected end of input"},
      {"[1]\n\n  x",
       "parse error at line 3, column 3: syntax error while parsing value - invalid literal; last "
       "read: '1]<U+000A><U+000A>  x'; expected end of input"},
      {"1 1e400",
       "parse error at line 1, column 7: syntax error while parsing value - unexpected number "
       "literal; expected end of input"},
      {"true false",
       "parse error at line 1, column 10: syntax error while parsing value - unexpected false "
       "literal; expected end of input"},
      // A missing colon or comma.
      {"{\"a\" 1}",
       "parse error at line 1, column 6: syntax error while parsing object separator - unexpected "
       "number literal; expected ':'"},
      {"{\"a\" \"b\"}",
       "parse error at line 1, column 8: syntax error while parsing object separator - unexpected "
       "string literal; expected ':'"},
      {"{\"a\" x}",
       "parse error at line 1, column 6: syntax error while parsing object separator - invalid "
       "literal; last read: '\"a\" x'; expected ':'"},
      {"{\"a\"}",
       "parse error at line 1, column 5: syntax error while parsing object separator - unexpected "
       "'}'; expected ':'"},
      {"{\"a\",}",
       "parse error at line 1, column 5: syntax error while parsing object separator - unexpected "
       "','; expected ':'"},
      {"{\"a\" 1\n}",
       "parse error at line 1, column 0: syntax error while parsing object separator - unexpected "
       "number literal; expected ':'"},
      {"[1 2]",
       "parse error at line 1, column 4: syntax error while parsing array - unexpected number "
       "literal; expected ']'"},
      {"[1 2\n]",
       "parse error at line 1, column 0: syntax error while parsing array - unexpected number "
       "literal; expected ']'"},
      {"1 2\n",
       "parse error at line 1, column 0: syntax error while parsing value - unexpected number "
       "literal; expected end of input"},
      {"[1 \"b\"]",
       "parse error at line 1, column 6: syntax error while parsing array - unexpected string "
       "literal; expected ']'"},
      {"[true false]",
       "parse error at line 1, column 11: syntax error while parsing array - unexpected false "
       "literal; expected ']'"},
      {"{\"a\":1 \"b\":2}",
       "parse error at line 1, column 10: syntax error while parsing object - unexpected string "
       "literal; expected '}'"},
      {"{\"a\":1 x}",
       "parse error at line 1, column 8: syntax error while parsing object - invalid literal; last "
       "read: '1 x'; expected '}'"},
      {"[[] []]",
       "parse error at line 1, column 5: syntax error while parsing array - unexpected '['; "
       "expected ']'"},
      {"[{} {}]",
       "parse error at line 1, column 5: syntax error while parsing array - unexpected '{'; "
       "expected ']'"},
      // Bad keys, and separators where a value belongs.
      {"{1:2}",
       "parse error at line 1, column 2: syntax error while parsing object key - unexpected number "
       "literal; expected string literal"},
      {"{,}",
       "parse error at line 1, column 2: syntax error while parsing object key - unexpected ','; "
       "expected string literal"},
      {"{\"a\":1,}",
       "parse error at line 1, column 8: syntax error while parsing object key - unexpected '}'; "
       "expected string literal"},
      {"{\"a\":1,2}",
       "parse error at line 1, column 8: syntax error while parsing object key - unexpected number "
       "literal; expected string literal"},
      {"{\"a\x01\":1}",
       "parse error at line 1, column 4: syntax error while parsing object key - invalid string: "
       "control character U+0001 (SOH) must be escaped to \\u0001; last read: '\"a<U+0001>'; "
       "expected string literal"},
      {"{\"a\\q\":1}",
       "parse error at line 1, column 5: syntax error while parsing object key - invalid string: "
       "forbidden character after backslash; last read: '\"a\\q'; expected string literal"},
      {"{'a':1}",
       "parse error at line 1, column 2: syntax error while parsing object key - invalid literal; "
       "last read: '{''; expected string literal"},
      {"{a:1}",
       "parse error at line 1, column 2: syntax error while parsing object key - invalid literal; "
       "last read: '{a'; expected string literal"},
      {"{\"a\":1,\"b\"",
       "parse error at line 1, column 11: syntax error while parsing object separator - unexpected "
       "end of input; expected ':'"},
      {"{\"a\":1,\"b\":}",
       "parse error at line 1, column 12: syntax error while parsing value - unexpected '}'; "
       "expected '[', '{', or a literal"},
      {"{\"a\"::1}",
       "parse error at line 1, column 6: syntax error while parsing value - unexpected ':'; "
       "expected '[', '{', or a literal"},
      {"[1,]",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; "
       "expected '[', '{', or a literal"},
      {"[,1]",
       "parse error at line 1, column 2: syntax error while parsing value - unexpected ','; "
       "expected '[', '{', or a literal"},
      {"[1,,2]",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected ','; "
       "expected '[', '{', or a literal"},
      {"[}",
       "parse error at line 1, column 2: syntax error while parsing value - unexpected '}'; "
       "expected '[', '{', or a literal"},
      {"[1}",
       "parse error at line 1, column 3: syntax error while parsing array - unexpected '}'; "
       "expected ']'"},
      {"{\"a\":1]",
       "parse error at line 1, column 7: syntax error while parsing object - unexpected ']'; "
       "expected '}'"},
      {"]",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected ']'; "
       "expected '[', '{', or a literal"},
      {"}",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected '}'; "
       "expected '[', '{', or a literal"},
      {":",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected ':'; "
       "expected '[', '{', or a literal"},
      {",",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected ','; "
       "expected '[', '{', or a literal"},
      // Numbers.
      {"1e400", "parse error at line 1, column 5: number overflow parsing '1e400'"},
      {"-1e400", "parse error at line 1, column 6: number overflow parsing '-1e400'"},
      {"[1,\n 1e400]", "parse error at line 2, column 6: number overflow parsing '1e400'"},
      {"{\"a\":1e999}", "parse error at line 1, column 10: number overflow parsing '1e999'"},
      {"--1",
       "parse error at line 1, column 2: syntax error while parsing value - invalid number; "
       "expected digit after '-'; last read: '--'"},
      {"1-",
       "parse error at line 1, column 3: syntax error while parsing value - invalid number; "
       "expected digit after '-'; last read: '-'; expected end of input"},
      {"4.e1",
       "parse error at line 1, column 3: syntax error while parsing value - invalid number; "
       "expected digit after '.'; last read: '4.e'"},
      // Lines and columns.
      {"[\n1,\n2,\n]",
       "parse error at line 4, column 1: syntax error while parsing value - unexpected ']'; "
       "expected '[', '{', or a literal"},
      {"{\n  \"a\": tru\n}",
       "parse error at line 3, column 0: syntax error while parsing value - invalid literal; last "
       "read: '\"a\": tru<U+000A>'"},
      {"\n\n\"abc",
       "parse error at line 3, column 5: syntax error while parsing value - invalid string: "
       "missing closing quote; last read: '\"abc'"},
      {"[1,\r\n2,\r\nx]",
       "parse error at line 3, column 1: syntax error while parsing value - invalid literal; last "
       "read: '2,<U+000D><U+000A>x'"},
      {"\"\xc3\xa9\" x",
       "parse error at line 1, column 6: syntax error while parsing value - invalid literal; last "
       "read: '\"\xc3\xa9\" x'; expected end of input"},
      {"\t\t[1,\t?]",
       "parse error at line 1, column 7: syntax error while parsing value - invalid literal; last "
       "read: '1,<U+0009>?'"},
      {"/* c */ 1",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '/'"},
      {"// x\n1",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '/'"},
      {"\x0b"
       "1",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '<U+000B>'"},
      {"\xc2\xa0",
       "parse error at line 1, column 1: syntax error while parsing value - invalid literal; last "
       "read: '\xc2'"},
      {"[1\n",
       "parse error at line 2, column 1: syntax error while parsing array - unexpected end of "
       "input; expected ']'"},
      {"{\"a\":1\n,\n\"b\"\n:\n}",
       "parse error at line 5, column 1: syntax error while parsing value - unexpected '}'; "
       "expected '[', '{', or a literal"},
      // Nesting deeper than 128 levels.
      {std::string(129, '[') + std::string(129, ']'),
       "parse error at line 1, column 129: nesting deeper than 128 levels"},
      {repeat("{\"a\":", 129) + "1" + std::string(129, '}'),
       "parse error at line 1, column 641: nesting deeper than 128 levels"},
      {"[{\"a\":[" + std::string(126, '[') + "1",
       "parse error at line 1, column 133: nesting deeper than 128 levels"},
      {"\n\n  " + std::string(200, '['),
       "parse error at line 3, column 131: nesting deeper than 128 levels"},
      {"[\"[[[\",\n" + std::string(130, '['),
       "parse error at line 2, column 128: nesting deeper than 128 levels"},
  };
  // Each text goes through the three entry points in turn, so a change of wording in one of them
  // alone shows up here.
  for (const Case& c : cases) {
    // Names the text in a failure. PrintToString escapes control bytes, NULs and bytes that are
    // not UTF-8, which would be unreadable or lost if the text were streamed as it is.
    SCOPED_TRACE(testing::PrintToString(c.text));
    JsonParse parsed = parse_json(c.text);
    const auto* e = std::get_if<JsonParseError>(&parsed);
    // Ends the whole test, not just this round, because e is dereferenced below. The plain EXPECT
    // checks let the loop go on to the remaining texts.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->message, c.message);
    // Rebuilds the message from its fields. The table holds only the joined text, so this is what
    // proves that line, column and reason carry the same facts as the message.
    EXPECT_EQ(e->message, "parse error at line " + std::to_string(e->line) + ", column " +
                              std::to_string(e->column) + ": " + e->reason);
    // Called without a depth argument, like parse_json above, so that both work with the same
    // default limit and the depth cases can match too.
    std::optional<JsonParseError> checked = check_json(c.text);
    ASSERT_TRUE(checked.has_value());
    EXPECT_EQ(checked->message, c.message);
    Result<Json> value = parse_json_value(c.text);
    ASSERT_FALSE(value.ok());
    // The conversion may add its prefix and nothing else; position and reason must come through
    // unchanged.
    EXPECT_EQ(value.error().message, "JSON error: " + c.message);
  }
}

// The quick check used by the listing must agree with the full reader on
// every text: a wrong "valid" would hide a broken note.
TEST(JsonReaderTest, CheckAgreesWithFullParse) {
  // Valid and broken texts side by side, with no outcome listed, since the full reader supplies
  // it. Several come in pairs around an edge: nested(128) and nested(129), a surrogate pair and
  // its two halves alone, 1e5 and 1e400. 18446744073709551616 is 2 to the power 64, one more than
  // an unsigned 64-bit integer holds, and 400 nines exceed even a double.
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
    // The full result is the reference for the text, both for whether it is valid and for the
    // message when it is not.
    JsonParse full = parse_json(text);
    std::optional<JsonParseError> quick = check_json(text);
    // Compares two yes-or-no answers: a value from the full reader must go with no error from the
    // check. It catches disagreement in both directions, a broken text passed as well as a good
    // one refused.
    ASSERT_EQ(std::holds_alternative<Json>(full), !quick.has_value()) << "text: " << text;
    if (quick) {
      // Reached only when the check found a fault. The assertion above has then shown that full
      // holds an error too, so std::get cannot throw here.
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
      // Past the quick reader: built from the library's events.
      R"({"a":[1e0],"a":{"b":2.5E1,"b":[null,"\ud83d\ude00"]},"c":{"d":[{}]}})",
      "[" + std::string(127, '[') + "1e0" + std::string(127, ']') + "]",
  };
  for (const std::string& text : cases) {
    // Throws on a text that is not valid, so a mistake in the table fails the test here and does
    // not pass as an agreement between two failures.
    Json expected = Json::parse(text);
    JsonParse got = parse_json(text);
    ASSERT_TRUE(std::holds_alternative<Json>(got)) << text;
    const Json& value = std::get<Json>(got);
    // Not enough by itself: numbers of different kinds compare equal when their values do, so an
    // integer 2 would pass for 2.0.
    EXPECT_EQ(value, expected) << text;
    // The written form tells 2 from 2.0, but a signed and an unsigned 5 are still written alike.
    // The walk below covers that last difference.
    EXPECT_EQ(dump_compact(value), dump_compact(expected)) << text;
    // Same number kinds at every depth.
    std::vector<std::pair<const Json*, const Json*>> stack{{&value, &expected}};
    // Goes through both values in step with a stack of its own instead of recursion. The pointers
    // refer into value and expected, which are not changed while the walk runs.
    while (!stack.empty()) {
      // Copies the two pointers out of the stack. A reference would dangle after the pop_back on
      // the next line, and again when push_back moves the storage.
      auto [a, b] = stack.back();
      stack.pop_back();
      // type() separates signed, unsigned and floating numbers, which neither comparison above
      // does fully. It is fatal because the code below treats both nodes as the same kind of
      // container.
      ASSERT_EQ(a->type(), b->type()) << text << " at " << b->dump();
      // Only arrays and objects have children to visit; for a scalar the comparison of types is
      // the whole check.
      if (a->is_structured()) {
        // The loop below stops at the end of b alone, so equal sizes are what keep ia from running
        // past the end of a.
        ASSERT_EQ(a->size(), b->size());
        auto ia = a->begin();
        // Pairs children by position. This works for objects as well, because both sides are the
        // same Json type and keep their keys in the same order. Dereferencing an object's iterator
        // gives the member's value, so its address can be pushed just like that of an array
        // element.
        for (auto ib = b->begin(); ib != b->end(); ++ia, ++ib) stack.push_back({&*ia, &*ib});
      }
    }
  }
}

// Strings are read eight bytes at a time between special bytes: each special
// byte, escaped or raw, valid or not, at every offset around those steps must
// give the library's own value or its own failure.
TEST(JsonReaderTest, StringsReadAsTheLibraryReadsThem) {
  // Covers valid escapes, a lone surrogate, an unknown escape, raw control bytes, UTF-8 of two,
  // three and four bytes, and ill-formed sequences. \x7f is here because JSON allows it unescaped,
  // unlike the bytes below 0x20. A bare quote ends the string early. A bare backslash takes the
  // next character with it, which at the last offset is the closing quote.
  const std::string specials[] = {
      "\\\"",    "\\\\",           "\\/",          "\\n",
      "\\u00e9", "\\ud83d\\ude00", "\\ud800",      "\\q",
      "\x01",    "\x1f",           "\x7f",         "\"",
      "\\",      "\xc3\xa9",       "\xe2\x82\xac", "\xf0\x9f\x98\x80",
      "\xff",    "\xc3",           "\xc0\xaf",     "\xed\xa0\x80",
  };
  for (const std::string& special : specials) {
    // 17 is two steps of eight bytes and one byte more. The offsets 0 to 17 therefore put the
    // special byte at each place within two steps, on both sides of their borders, and directly
    // before the closing quote.
    for (std::size_t at = 0; at <= 17; ++at) {
      // Built anew for each offset, since insert changes it. At offset 17 the insertion appends,
      // which is the last position insert accepts.
      std::string inner(17, 'a');
      inner.insert(at, special);
      // The same content is read as a lone string, then as an object key and as a value inside an
      // array, so keys are tested as strictly as values. The added brace also moves the string by
      // one byte, from offset 1 in the text to offset 2.
      for (const std::string& text :
           {"\"" + inner + "\"", "{\"" + inner + "\":[\"" + inner + "\"]}"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        JsonParse got = parse_json(text);
        std::optional<JsonParseError> checked = check_json(text);
        // The arguments mean no callback and no exceptions. A text that the library refuses then
        // comes back as a discarded value, which suits this table because many of its texts are
        // meant to fail.
        Json expected = Json::parse(text, nullptr, false);
        ASSERT_EQ(std::holds_alternative<Json>(got), !expected.is_discarded());
        // The quick check is held to the library directly, not just to parse_json, so the two
        // readers cannot pass by sharing the same wrong answer.
        ASSERT_EQ(checked.has_value(), expected.is_discarded());
        if (checked) {
          // The wording is compared between the two readers only; from the library just the fact
          // of failure is taken. The two assertions above make sure that got holds an error in
          // this branch and a value in the other.
          EXPECT_EQ(checked->message, std::get<JsonParseError>(got).message);
        } else {
          EXPECT_EQ(std::get<Json>(got), expected);
        }
      }
    }
  }
}

// A fixed key order makes the written text depend on the content alone, not on the order in which
// the keys were read.
TEST(JsonReaderTest, WritesObjectKeysInByteOrder) {
  // The keys are out of order in all three objects: type before content, b before a, and z before
  // Z.
  Result<Json> v = parse_json_value(R"({"type":"doc","content":[{"b":1,"a":{"z":0,"Z":1}}]})");
  ASSERT_TRUE(v.ok());
  // Byte order places capitals first: Z is 0x5A and z is 0x7A, so "Z" comes before "z". The order
  // holds inside nested objects too, and the output has no spaces.
  EXPECT_EQ(dump_compact(*v), R"({"content":[{"a":{"Z":1,"z":0},"b":1}],"type":"doc"})");
}

// A parsed value cannot answer this question, because an object keeps one value per key.
// has_duplicate_keys therefore takes the text itself.
TEST(JsonReaderTest, FindsAKeyNamedTwiceInOneObject) {
  struct Case {
    std::string text;
    // True when one object names a key twice, whatever the two values are. False does not mean
    // that the text is valid: the empty text and one that breaks off before a repeat give false as
    // well.
    bool duplicate;
  };
  // The two deep cases sit on either side of the limit of 128 levels. Inside 127 arrays the object
  // is level 128 and its repeated key is found; inside 128 arrays it would be level 129, and the
  // answer is false although the key is repeated there.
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
    // Not fatal, so one wrong answer does not hide the results for the texts after it.
    EXPECT_EQ(has_duplicate_keys(c.text), c.duplicate) << c.text;
  }
}

}  // namespace
}  // namespace vx
