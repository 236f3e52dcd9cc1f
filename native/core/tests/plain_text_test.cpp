#include "text/plain_text.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

Json j(const std::string& text) {
  return Json::parse(text);
}

std::string para(const std::string& inner) {
  return R"({"type":"paragraph","content":[)" + inner + "]}";
}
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
  for (int i = 0; i < 200; ++i) e_acute += "\u00e9";
  std::string expected_e;
  for (int i = 0; i < 159; ++i) expected_e += "\u00e9";
  std::string spaced = std::string(158, 'a') + " b" + std::string(10, 'c');
  struct Case {
    std::string input;
    std::string expected;
  };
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

}  // namespace
}  // namespace vx
