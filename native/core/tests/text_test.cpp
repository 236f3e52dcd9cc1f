/*
 * Checks Unicode lower-casing and the UTF-8 helpers against literal inputs and expected outputs.
 * Each lower-casing row goes through both the returning and the appending form, so the two must
 * agree, while the UTF-8 test compares results directly. The tests share no state.
 */
#include <gtest/gtest.h>

#include "text/lower_case.h"
#include "vx/utf8.h"

namespace vx {
namespace {

TEST(LowerCaseTest, FullUnicodeLowerCasing) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"ABCXYZ@[`{ abcxyz 0189", "abcxyz@[`{ abcxyz 0189"},
      {"The Quick Brown Fox Jumps Over", "the quick brown fox jumps over"},
      {std::string(40, 'Q') + "\u00c9", std::string(40, 'q') + "\u00e9"},
      {"\u00c9COLE", "\u00e9cole"},
      // Final sigma: the last letter of a word takes the final form.
      {"\u039f\u0394\u039f\u03a3 \u03a3\u0391", "\u03bf\u03b4\u03bf\u03c2 \u03c3\u03b1"},
      {"\u0130stanbul", "i\u0307stanbul"},
      {"STRA\u00dfE", "stra\u00dfe"},
      {"\U0001F600 A", "\U0001F600 a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lower_case(c.in), c.out) << c.in;
    std::string appended = "x";
    lower_case_append(c.in, appended);
    EXPECT_EQ(appended, "x" + c.out);
  }
}

TEST(Utf8Test, ValidityTrimAndCounting) {
  // The false rows cover a lead byte cut short, overlong forms, a surrogate, a value above
  // U+10FFFF and a bad byte after eight good ones.
  const std::pair<std::string, bool> validity[] = {
      {"plain ascii text long enough", true},
      {"\u00e9\u4e2d\U0001F600", true},
      {"\xc3", false},
      {"\xc0\xaf", false},
      {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false},
      {"abcdefgh\xff", false},
      {"\xe0\x80\x80", false},
  };
  for (const auto& [text, valid] : validity) EXPECT_EQ(utf8::is_valid(text), valid) << text;

  EXPECT_EQ(utf8::trim("\u3000\t a b \u00a0\n"), "a b");
  // U+200B lacks the White_Space property, so trim must keep it.
  EXPECT_EQ(utf8::trim("\u200bx\u200b"), "\u200bx\u200b");
  EXPECT_EQ(utf8::trim(" \u2028 "), "");
  EXPECT_EQ(utf8::collapse_white_space("  a \t\u2003 b\n"), "a b");
  // Seven bytes, of 1, 2 and 4, make three scalars.
  EXPECT_EQ(utf8::scalar_count("a\u00e9\U0001F600"), 3u);
  EXPECT_EQ(utf8::lossy("a\xffz"), "a\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace vx
