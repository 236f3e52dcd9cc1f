/*
 * Checks the byte-level text helpers: hex digit values, case folding limited to ASCII letters, and
 * percent decoding under both policies for bad escapes. The tests share no state, and their inputs
 * sit at the edges of the accepted ranges.
 */
#include "vx/ascii.h"

#include <gtest/gtest.h>

namespace vx::ascii {
namespace {

TEST(Ascii, HexDigitsInEitherCaseAndNothingElse) {
  EXPECT_EQ(hex_digit('0'), 0);
  EXPECT_EQ(hex_digit('9'), 9);
  EXPECT_EQ(hex_digit('a'), 10);
  EXPECT_EQ(hex_digit('F'), 15);
  // These are neighbours of the accepted ranges: '/' and ':' enclose the digits, '@' and '`'
  // precede the letters, 'g' and 'G' follow them. The last two are negative where char is signed.
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xc3', '\xff'}) {
    EXPECT_EQ(hex_digit(c), -1) << static_cast<int>(c);
  }
}

TEST(Ascii, CaseFoldingTouchesOnlyLatinLetters) {
  EXPECT_EQ(to_lower("PNG.Jpeg-Z@[`"), "png.jpeg-z@[`");
  // Bytes of 0x80 and above pass unchanged (UTF-8 of "É" and a stray byte).
  EXPECT_EQ(to_lower("\xc3\x89\xff"), "\xc3\x89\xff");
  EXPECT_EQ(to_upper('z'), 'Z');
  EXPECT_EQ(to_upper('\xe9'), '\xe9');
  EXPECT_TRUE(equals_ignoring_case("LocalHost", "localhost"));
  EXPECT_FALSE(equals_ignoring_case("localhos", "localhost"));
  // The two second bytes, 0x89 and 0xa9, differ by 0x20, just as 'A' and 'a' do, so folding by
  // that bit alone would wrongly match them.
  EXPECT_FALSE(equals_ignoring_case("\xc3\x89", "\xc3\xa9"));
}

TEST(Ascii, PercentDecodingKeepsOrRefusesBadEscapes) {
  struct Case {
    const char* text;
    std::optional<std::string> keep;
    std::optional<std::string> refuse;
  };
  // In "%zz%41" the bad escape stays as text and decoding goes on, so %41 still becomes A;
  // refusing gives up the whole string instead.
  const Case cases[] = {
      {"a%20b%2Fc", "a b/c", "a b/c"},
      {"%e2%80%A6", "\xe2\x80\xa6", "\xe2\x80\xa6"},
      {"%", "%", std::nullopt},
      {"%4", "%4", std::nullopt},
      {"%zz%41", "%zzA", std::nullopt},
      {"100%", "100%", std::nullopt},
      {"%00", std::string(1, '\0'), std::string(1, '\0')},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percent_decode(c.text, BadEscape::kKeep), c.keep) << c.text;
    EXPECT_EQ(percent_decode(c.text, BadEscape::kRefuse), c.refuse) << c.text;
  }
}

}  // namespace
}  // namespace vx::ascii
