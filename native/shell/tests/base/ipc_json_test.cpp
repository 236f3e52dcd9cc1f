/*
 * Covers the two ways of reading a message from the page. read_ipc_message parses the whole text
 * and sorts it into ready, operation, invoke, call-bytes or malformed, filling the parts that
 * belong to that kind. leading_invoke_command looks only at the beginning and gives the command
 * name if the text starts in the expected form. Neither throws on bad input in these cases: one
 * returns a Malformed message with an error text, the other no value.
 */
#include "ipc_json.h"

#include <gtest/gtest.h>

namespace vexalune::shell {
namespace {

using Kind = IpcMessage::Kind;
using Args = Invocation::Args;

// The reader takes shared ownership because a call with JSON arguments keeps the text after this
// function returns.
IpcMessage read(const std::string& text) {
  return read_ipc_message(std::make_shared<const std::string>(text));
}

TEST(IpcMessage, EachKindIsReadWithItsParts) {
  // Left-out arguments differ by kind: an operation gets an empty object, an invoke keeps null. An
  // "op" that is not a string reads as empty and is not malformed, while rawBytes makes the reader
  // ignore any "args" beside it.
  struct Case {
    std::string text;
    Kind kind;
    std::string op_or_command;
    std::string args;
    Args args_kind = Args::None;
  } cases[] = {
      {R"({"kind":"ready"})", Kind::Ready, "", "null"},
      {R"({"kind":"op","op":"window:title"})", Kind::Operation, "window:title", "{}"},
      {R"({"kind":"op","op":5,"args":{"a":[1]}})", Kind::Operation, "", R"({"a":[1]})"},
      {R"({"kind":"invoke","command":"vx_get_note","args":{"payload":{"id":"n"}}})", Kind::Invoke,
       "vx_get_note", R"({"payload":{"id":"n"}})", Args::Json},
      {R"({"kind":"invoke","command":"vx_get_note","rawBytes":true,"args":{"payload":1}})",
       Kind::Invoke, "vx_get_note", "null", Args::RawBytes},
      {R"({"kind":"invoke","command":"vx_counts"})", Kind::Invoke, "vx_counts", "null"},
      // The last of repeated keys counts.
      {R"({"kind":"invoke","command":"vx_counts","kind":"op","op":"window:title"})",
       Kind::Operation, "window:title", "{}"},
  };
  for (const Case& c : cases) {
    IpcMessage m = read(c.text);
    EXPECT_EQ(m.kind, c.kind) << c.text;
    EXPECT_EQ(m.error, "") << c.text;
    if (c.kind == Kind::Invoke) {
      EXPECT_EQ(m.call.command, c.op_or_command) << c.text;
      EXPECT_EQ(m.call.args_kind, c.args_kind) << c.text;
      EXPECT_EQ(m.call.args.dump(), c.args) << c.text;
      // Only a call with JSON arguments keeps the text they were read from.
      ASSERT_EQ(m.call.text != nullptr, c.args_kind == Args::Json) << c.text;
      if (m.call.text) {
        EXPECT_EQ(*m.call.text, c.text);
      }
    } else {
      // A ready message comes through here too, with an empty op and null args.
      EXPECT_EQ(m.op, c.op_or_command) << c.text;
      EXPECT_EQ(m.args.dump(), c.args) << c.text;
    }
  }
}

TEST(IpcMessage, CallBytesNameTheirNumber) {
  EXPECT_EQ(read(R"({"kind":"call-bytes","id":3})").call_bytes, 3u);
  EXPECT_EQ(read(R"({"kind":"call-bytes","id":3})").kind, Kind::CallBytes);
  // This is the largest 64-bit unsigned value; passing it through a signed integer or a double
  // would change it.
  EXPECT_EQ(read(R"({"kind":"call-bytes","id":18446744073709551615})").call_bytes,
            18446744073709551615u);
}

TEST(IpcMessage, MalformedMessagesGetTheShellsTexts) {
  // The number of call-bytes has to be an unsigned integer: missing, negative, fractional and
  // quoted ones are all refused with the same text.
  for (const char* text : {R"({"kind":"call-bytes"})", R"({"kind":"call-bytes","id":-1})",
                           R"({"kind":"call-bytes","id":1.5})", R"({"kind":"call-bytes","id":"3"})",
                           R"([1])", R"("invoke")", R"({})", R"({"kind":1})", R"({"kind":"other"})",
                           R"({"kind":"invoke"})", R"({"kind":"invoke","command":7})"}) {
    IpcMessage m = read(text);
    EXPECT_EQ(m.kind, Kind::Malformed) << text;
    EXPECT_EQ(m.error, "Malformed IPC message") << text;
  }
  IpcMessage cut = read(R"({"kind":"invoke","command":)");
  EXPECT_EQ(cut.kind, Kind::Malformed);
  // The text is 27 characters long, so the parser meets its end at column 28. Searching with rfind
  // from position 0 tests the prefix only and leaves the parser's own wording open.
  EXPECT_EQ(cut.error.rfind("Malformed IPC message: parse error at line 1, column 28: ", 0), 0u)
      << cut.error;
  // The outer object puts the innermost array one level beyond kMaxMessageDepth. The brackets
  // balance, so depth is the only reason to refuse the text.
  std::string deep = R"({"kind":"invoke","command":"vx_counts","args":)" +
                     std::string(kMaxMessageDepth, '[') + std::string(kMaxMessageDepth, ']') + "}";
  EXPECT_EQ(read(deep).kind, Kind::Malformed);
}

TEST(IpcMessage, LeadingInvokeCommandReadsOnlyTheBridgesBeginning) {
  struct Case {
    std::string text;
    // A view can only show a name as it is written, so one with an escape gives no value. After
    // the name a comma or closing brace must follow: "vx_a" before a comma is taken, but not
    // before "]" or at the end of the text.
    std::optional<std::string_view> command;
  } cases[] = {
      {R"({"kind":"invoke","command":"vx_import_library","args":{"payload":{}}})",
       "vx_import_library"},
      {R"({"kind":"invoke","command":"vx_counts"})", "vx_counts"},
      {" {\n\t\"kind\" : \"invoke\" ,\r\n \"command\" : \"vx_a\" , \"args\": 1}", "vx_a"},
      // The rest of the text is not read here.
      {R"({"kind":"invoke","command":"vx_a",)", "vx_a"},
      {R"({"command":"vx_a","kind":"invoke"})", std::nullopt},
      {R"({"kind":"op","command":"vx_a"})", std::nullopt},
      {R"({"kind":"invoke","op":"vx_a"})", std::nullopt},
      {R"({"kind":"invoke","command":"vx_\u0061"})", std::nullopt},
      {R"({"kind":"invoke","command":"vx_a")", std::nullopt},
      {R"({"kind":"invoke","command":"vx_a"])", std::nullopt},
      {R"({"kind":"invoke","command":"vx_a)", std::nullopt},
      {R"({"kind":"invoke","command":5})", std::nullopt},
      {R"({"kind":"invoke" "command":"vx_a"})", std::nullopt},
      {R"(["kind","invoke","command","vx_a"])", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(leading_invoke_command(c.text), c.command) << c.text;
}

}  // namespace
}  // namespace vexalune::shell
