#include "text/plain_text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vx/utf8.h"

namespace vx {

namespace {

bool ends_line(const std::string& type) {
  return type == "paragraph" || type == "heading" || type == "blockquote" || type == "codeBlock" ||
         type == "listItem" || type == "taskItem";
}

bool is_ascii_space(unsigned char c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20;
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
  // Collapsing only needs to run until one character past the limit; `cut`
  // is the byte length of the first kLimit - 1 characters, kept when the
  // line ends in the ellipsis.
  std::string line;
  line.reserve(kLimit + 3);
  std::size_t count = 0, cut = 0;
  bool pending_space = false;
  auto append = [&](std::string_view piece, std::size_t chars) {
    if (count < kLimit - 1 && count + chars >= kLimit - 1) {
      // A piece of several characters is ASCII, one byte each.
      cut = line.size() + (chars == 1 ? piece.size() : kLimit - 1 - count);
    }
    line.append(piece);
    count += chars;
  };
  const std::size_t n = plain_text.size();
  for (std::size_t i = 0; i < n && count <= kLimit;) {
    const unsigned char c = static_cast<unsigned char>(plain_text[i]);
    const std::size_t start = i;
    bool space;
    if (c < 0x80) {
      ++i;
      space = is_ascii_space(c);
    } else {
      space = utf8::is_white_space(utf8::next(plain_text, i));
    }
    if (space) {
      pending_space = count > 0;
      continue;
    }
    if (pending_space) {
      pending_space = false;
      append(" ", 1);
      if (count > kLimit) break;
    }
    if (c >= 0x80) {
      append(plain_text.substr(start, i - start), 1);
      continue;
    }
    // The rest of this run of visible ASCII, eight bytes at a time: a byte
    // under 0x21 or over 0x7f ends it (a control character only splits it).
    static_assert(std::endian::native == std::endian::little);
    const std::size_t room = kLimit + 1 - count;
    while (i - start < room) {
      if (i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, plain_text.data() + i, 8);
        constexpr uint64_t kOnes = ~uint64_t{0} / 255;
        const uint64_t stop =
            (word & kOnes * 0x80) | ((word - kOnes * 0x21) & ~word & kOnes * 0x80);
        if (stop == 0) {
          i += 8;
          continue;
        }
        // The lowest flagged byte is the first that ends the run.
        i += static_cast<std::size_t>(std::countr_zero(stop)) / 8;
        break;
      }
      if (i >= n) break;
      const unsigned char d = static_cast<unsigned char>(plain_text[i]);
      if (d >= 0x80 || is_ascii_space(d)) break;
      ++i;
    }
    const std::size_t chars = std::min(i - start, room);
    i = start + chars;
    append(plain_text.substr(start, chars), chars);
  }
  if (count <= kLimit) return line;
  line.resize(cut);
  line += "\u2026";
  return line;
}

}  // namespace vx
