#include "summary_columns.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "vx/utf8.h"

namespace vexalune::shell {

namespace {

bool all_ascii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

// The length in UTF-16 code units, as the page's string has it, of valid UTF-8.
std::uint32_t utf16_length(std::string_view text) {
  std::uint32_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // each scalar's first byte
    if (c >= 0xF0) ++units;           // beyond U+FFFF: a surrogate pair
  }
  return units;
}

constexpr std::size_t kHeaderBytes = 24;
constexpr std::size_t kDoubleColumns = 5;
constexpr std::size_t kRowWords = 4;  // folder and three lengths

template <typename T>
void put(std::string& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
}

}  // namespace

std::string summary_columns_bytes(const std::vector<vx::NoteSummary>& rows) {
  const std::size_t count = rows.size();
  std::unordered_map<std::string_view, std::uint32_t> folder_index;
  std::vector<std::string_view> folders;
  std::size_t text_bytes = 0;
  for (const vx::NoteSummary& s : rows) {
    text_bytes += s.id.size() + s.title.size() + s.preview.size();
    auto [it, added] =
        folder_index.try_emplace(s.folder_id, static_cast<std::uint32_t>(folders.size()));
    if (added) {
      folders.push_back(it->first);
      text_bytes += it->first.size();
    }
  }
  const std::size_t doubles_at = kHeaderBytes;
  const std::size_t words_at = doubles_at + kDoubleColumns * count * sizeof(double);
  const std::size_t text_at =
      words_at + (kRowWords * count + folders.size()) * sizeof(std::uint32_t);

  std::string out;
  out.reserve(text_at + text_bytes);
  out.resize(text_at);
  std::memcpy(out.data(), kSummaryColumnsMagic, sizeof kSummaryColumnsMagic);

  auto number = [&](std::size_t column, std::size_t row, double value) {
    put(out, doubles_at + (column * count + row) * sizeof(double), value);
  };
  auto word = [&](std::size_t index, std::uint32_t value) {
    put(out, words_at + index * sizeof(std::uint32_t), value);
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The page cuts the text by these lengths, so they must be those of what it
  // reads: text that is not valid UTF-8 goes as its replacement.
  std::string replaced;
  auto text = [&](std::size_t index, std::string_view field) {
    std::string_view valid = field;
    if (all_ascii(field)) {
      // Most text: one unit a byte.
      word(index, static_cast<std::uint32_t>(field.size()));
      out.append(field);
      return;
    }
    if (!vx::utf8::is_valid(field)) {
      replaced = vx::utf8::lossy(field);
      valid = replaced;
    }
    word(index, utf16_length(valid));
    out.append(valid);
  };
  for (std::size_t row = 0; row < count; ++row) {
    const vx::NoteSummary& s = rows[row];
    number(0, row, static_cast<double>(s.updated_at));
    number(1, row, static_cast<double>(s.created_at));
    number(2, row, static_cast<double>(s.revision));
    number(3, row, s.archived_at ? static_cast<double>(*s.archived_at) : none);
    number(4, row, s.trashed_at ? static_cast<double>(*s.trashed_at) : none);
    word(row, folder_index.find(s.folder_id)->second);
    text(count + row * 3, s.id);
    text(count + row * 3 + 1, s.title);
    text(count + row * 3 + 2, s.preview);
  }
  for (std::size_t f = 0; f < folders.size(); ++f) {
    text(kRowWords * count + f, folders[f]);
  }
  // The header's counts last: the text's size is known only now.
  put(out, 8, static_cast<std::uint32_t>(count));
  put(out, 12, static_cast<std::uint32_t>(folders.size()));
  put(out, 16, static_cast<std::uint32_t>(out.size() - text_at));
  return out;
}

}  // namespace vexalune::shell
