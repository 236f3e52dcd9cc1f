/*
 * Checks how a document becomes plain text and how that text is shortened to a preview. Two tables
 * pin chosen inputs to exact results, the first assembling its documents from small JSON
 * fragments. A random test then compares preview with a plain version of the same rule written
 * here, character by character.
 */
#include "text/plain_text.h"

#include <gtest/gtest.h>

#include <random>

#include "vx/utf8.h"

namespace vx {
namespace {

Json j(const std::string& text) {
  return Json::parse(text);
}

std::string para(const std::string& inner) {
  return R"({"type":"paragraph","content":[)" + inner + "]}";
}
// The argument is pasted in unescaped, so control characters must arrive as JSON escapes: \\t in a
// C++ literal below is \t in the JSON and a tab after parsing.
std::string text(const std::string& t) {
  return R"({"type":"text","text":")" + t + R"("})";
}
std::string doc(const std::string& inner) {
  return R"({"type":"doc","content":[)" + inner + "]}";
}

TEST(PlainTextTest, DerivationTable) {
  struct Case {
    std::string json;
    std::string expected;
  };
  // Blocks give lines and empty ones vanish: a, an empty paragraph and b yield two lines with no
  // blank one between. A hard break is just a space, while a line feed in a code block starts a
  // new line. A node without a type is still searched for text, but a root that is not an object
  // gives nothing.
  const Case cases[] = {
      {doc(R"({"type":"paragraph"})"), ""},
      {doc(R"({"type":"image","attrs":{"alt":"cat","attachmentId":"a"}})"), ""},
      {doc(R"({"type":"horizontalRule"})"), ""},
      {doc(para(text("Hello") + R"(,{"type":"hardBreak"},)" + text("world"))), "Hello world"},
      {doc(para(text("a")) + "," + R"({"type":"paragraph"})" + "," + para(text("b"))), "a\nb"},
      {doc(R"({"type":"heading","attrs":{"level":1},"content":[)" + text("Plan") +
           R"(]},{"type":"bulletList","content":[{"type":"listItem","content":[)" +
           para(text("x")) + "]}]}"),
       "Plan\nx"},
      {doc(para(text("  a \\t  b  "))), "a b"},
      {doc(R"({"type":"codeBlock","content":[)" + text("x\\n\\n  y") + "]}"), "x\ny"},
      {doc(R"({"type":"table","content":[{"type":"tableRow","content":[)"
           R"({"type":"tableCell","content":[)" +
           para(text("A")) + R"(]},{"type":"tableHeader","content":[)" + para(text("B")) +
           "]}]}]}"),
       "A\nB"},
      {doc(R"({"type":"blockquote","content":[)" + para(text("q")) + "]}"), "q"},
      {doc(R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},)"
           R"("content":[)" +
           para(text("done")) + "]}]}"),
       "done"},
      // Carriage returns and other white space inside a line collapse.
      {doc(para(text("a\\r\\u00a0\\u3000b\\u200bc"))), "a b\u200bc"},
      {doc(para(R"({"type":"text","text":5})")), ""},
      {doc(R"({"content":[)" + text("kept") + "]}"), "kept"},
      {doc(para(R"({"type":"text","text":"marked","marks":[{"type":"bold"}]})")), "marked"},
      {R"("just a string")", ""},
      {"null", ""},
      {"[" + para(text("in array")) + "]", ""},
      {R"({"type":"paragraph","content":"not an array"})", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(derive_plain_text(j(c.json)), c.expected) << c.json;
  }
}

TEST(PlainTextTest, PreviewTable) {
  std::string line160(160, 'x');
  std::string e_acute;
  // Each of these characters takes two bytes, so a limit counted in bytes would cut too early.
  for (int i = 0; i < 200; ++i) e_acute += "\u00e9";
  std::string expected_e;
  for (int i = 0; i < 159; ++i) expected_e += "\u00e9";
  std::string spaced = std::string(158, 'a') + " b" + std::string(10, 'c');
  struct Case {
    std::string input;
    std::string expected;
  };
  // 159 letters and an emoji are exactly 160 characters and stay whole, although the emoji takes
  // four bytes. One letter more makes 161, and then 159 letters and the ellipsis remain.
  const Case cases[] = {
      {"a\nb", "a b"},
      {"  lead \t\n trail  ", "lead trail"},
      {line160, line160},
      {line160 + "y", std::string(159, 'x') + "\u2026"},
      {e_acute, expected_e + "\u2026"},
      {std::string(159, 'a') + "\U0001F600", std::string(159, 'a') + "\U0001F600"},
      {std::string(160, 'a') + "\U0001F600", std::string(159, 'a') + "\u2026"},
      // The 159th character is a space: kept before the ellipsis.
      {spaced, std::string(158, 'a') + " \u2026"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preview(c.input), c.expected) << c.input;
  }
}

// The preview rule one character at a time: white space collapsed and
// trimmed, at most 160 characters, else 159 and "…".
std::string reference_preview(std::string_view text) {
  std::vector<std::string> chars;
  bool pending = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    if (utf8::is_white_space(utf8::next(text, i))) {
      // White space is only noted here and written once another character follows. Before the
      // first character the note stays false, so leading and trailing runs leave nothing: "  a \n
      // b " gives "a b".
      pending = !chars.empty();
      continue;
    }
    if (pending) chars.emplace_back(" ");
    pending = false;
    chars.emplace_back(text.substr(start, i - start));
  }
  std::string out;
  // Exactly 160 characters pass uncut; 161 become 159 and the ellipsis, which is 160 again.
  const bool cut = chars.size() > 160;
  for (std::size_t k = 0; k < (cut ? 159 : chars.size()); ++k) out += chars[k];
  return cut ? out + "\u2026" : out;
}

TEST(PlainTextTest, PreviewMatchesTheCharacterRuleOnRandomText) {
  // Runs of letters and of white space of every kind, control characters
  // and multi-byte characters, around the limit and the eight-byte steps.
  const char* pieces[] = {"a",    "word", "longerwords", " ",       "  ",     "\n",        "\t\r",
                          "\x01", "\x7f", "\u00e9",      "\u00a0 ", "\u3000", "\U0001F600"};
  // The fixed seed and the plain remainders below give the same texts on each run, so a failure
  // can be repeated.
  std::mt19937 rng(17);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // The range is 0 to 119 pieces, so empty text can occur as well as text far beyond the limit.
    const int parts = static_cast<int>(rng() % 120);
    for (int k = 0; k < parts; ++k) text += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(preview(text), reference_preview(text)) << text;
  }
}

}  // namespace
}  // namespace vx
