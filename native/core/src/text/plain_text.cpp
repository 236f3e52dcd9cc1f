#include "text/plain_text.h"

#include <vector>

#include "vx/utf8.h"

namespace vx {

namespace {

bool ends_line(const std::string& type) {
  return type == "paragraph" || type == "heading" || type == "blockquote" || type == "codeBlock" ||
         type == "listItem" || type == "taskItem";
}

const std::string* type_of(const Json& node) {
  auto it = node.find("type");
  if (it == node.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

}  // namespace

std::string derive_plain_text(const Json& content) {
  std::string raw;
  // Depth-first walk with an explicit stack, so that no value can exhaust the
  // call stack.
  struct Frame {
    const Json* node;
    const Json* children;  // the node's "content" array, or null
    std::size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](const Json& node) {
    if (!node.is_object()) return;
    if (const std::string* type = type_of(node)) {
      if (*type == "text") {
        auto text = node.find("text");
        if (text != node.end() && text->is_string()) raw += text->get_ref<const std::string&>();
      } else if (*type == "hardBreak") {
        raw += ' ';
      }
    }
    auto children = node.find("content");
    stack.push_back(
        {&node, children != node.end() && children->is_array() ? &*children : nullptr, 0});
  };
  enter(content);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.children && top.next < top.children->size()) {
      const Json& child = (*top.children)[top.next++];
      enter(child);
      continue;
    }
    const std::string* type = type_of(*top.node);
    if (type && ends_line(*type)) raw += '\n';
    stack.pop_back();
  }

  std::string out;
  std::size_t start = 0;
  while (start <= raw.size()) {
    std::size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    std::string line = utf8::collapse_white_space(std::string_view(raw).substr(start, end - start));
    if (!line.empty()) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    start = end + 1;
  }
  return out;
}

std::string preview(std::string_view plain_text) {
  constexpr std::size_t kLimit = 160;
  // Collapsing only needs to run until one character past the limit.
  std::string line;
  std::size_t count = 0;
  bool pending_space = false;
  line.reserve(kLimit + 8);
  for (std::size_t i = 0; i < plain_text.size();) {
    unsigned char c = static_cast<unsigned char>(plain_text[i]);
    std::size_t start = i;
    bool space;
    if (c < 0x80) {
      ++i;
      space = (c >= 0x09 && c <= 0x0d) || c == 0x20;
    } else {
      space = utf8::is_white_space(utf8::next(plain_text, i));
    }
    if (space) {
      pending_space = count > 0;
      continue;
    }
    if (pending_space) {
      line += ' ';
      ++count;
      pending_space = false;
    }
    if (i - start == 1) {
      line += static_cast<char>(c);
    } else {
      line.append(plain_text.substr(start, i - start));
    }
    if (++count > kLimit) break;
  }
  if (count <= kLimit) return line;
  // Keep the first 159 characters and add the ellipsis.
  std::size_t keep = 0, bytes = 0;
  while (keep < kLimit - 1) {
    utf8::next(line, bytes);
    ++keep;
  }
  return line.substr(0, bytes) + "\u2026";
}

}  // namespace vx
