/*
 * Checks the byte form of a note list by taking it apart again with a reader written here.
 * read_columns cuts the bytes into header, number columns, 32-bit words and text, and decode
 * rebuilds rows from those parts, so a round trip can be compared with the input. The text is
 * stored as UTF-8 while its lengths count UTF-16 units, which is why the two converters are needed
 * to slice it.
 */
#include "summary_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace vexalune::shell {
namespace {

// UTF-16 of valid UTF-8, and back: the page's view of the text.
std::u16string to_utf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the number of continuation bytes, and shifting 0x3F by that number
    // leaves just its payload bits. For C3 A9, extra is 1, the mask is 0x1F, and (3 << 6) | 0x29
    // gives U+00E9.
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t v = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += 1 + extra;
    // Code points past the 16-bit range take two units: U+1F600 less 0x10000 is 0xF600, which
    // splits into D83D and DE00.
    if (v >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((v - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(v);
    }
  }
  return out;
}

std::string to_utf8(const std::u16string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t v = s[i];
    // Expects a high surrogate to be followed by its low half, which the ++i consumes here so that
    // the loop does not see it again.
    if (v >= 0xD800 && v < 0xDC00) v = 0x10000 + ((v - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (v < 0x80) {
      out += static_cast<char>(v);
    } else if (v < 0x800) {
      out += static_cast<char>(0xC0 | (v >> 6));
      out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
      out += static_cast<char>(0xE0 | (v >> 12));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (v >> 18));
      out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (v & 0x3F));
    }
  }
  return out;
}

// The form as the page reads it: the header, the columns and the text.
struct Columns {
  // Column after column, not row after row: value k of row i is at k * rows + i, in the order
  // updated, created, revision, archived, trashed.
  std::vector<double> numbers;  // five columns of `rows`
  // One folder index per row, then three text lengths per row (id, title, preview), then one
  // length per folder id.
  std::vector<std::uint32_t> words;
  std::u16string text;
  std::size_t rows = 0;
  std::size_t folders = 0;
};

Columns read_columns(const std::string& bytes) {
  Columns c;
  EXPECT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.compare(0, 8, std::string(kSummaryColumnsMagic, 8)), 0);
  // Row count, folder count and the text's size in bytes. They end at byte 20, but the numbers
  // start at 24, a multiple of 8.
  std::uint32_t head[3];
  std::memcpy(head, bytes.data() + 8, sizeof head);
  c.rows = head[0];
  c.folders = head[1];
  // With three rows and two folders the words start at 24 + 120 = 144 and the text at 144 + 14 * 4
  // = 200.
  const std::size_t words_at = 24 + 5 * c.rows * 8;
  const std::size_t text_at = words_at + (4 * c.rows + c.folders) * 4;
  EXPECT_EQ(text_at + head[2], bytes.size());
  c.numbers.resize(5 * c.rows);
  std::memcpy(c.numbers.data(), bytes.data() + 24, c.numbers.size() * 8);
  c.words.resize(4 * c.rows + c.folders);
  std::memcpy(c.words.data(), bytes.data() + words_at, c.words.size() * 4);
  c.text = to_utf16(bytes.substr(text_at));
  return c;
}

// NaN stands for an absent time, so 0 and -1 remain usable as real times.
std::optional<int64_t> time_of(double v) {
  if (std::isnan(v)) return std::nullopt;
  return static_cast<int64_t>(v);
}

// The rows as the page rebuilds them; times beyond 2^53 as the page rounds them.
std::vector<vx::NoteSummary> decode(const std::string& bytes) {
  Columns c = read_columns(bytes);
  std::vector<std::string> fields;
  std::size_t at = 0;
  // Starts past the folder indexes, since the remaining words are all lengths; their running sum
  // is the position in the text.
  for (std::size_t k = c.rows; k < c.words.size(); ++k) {
    EXPECT_LE(at + c.words[k], c.text.size());
    fields.push_back(to_utf8(c.text.substr(at, c.words[k])));
    at += c.words[k];
  }
  EXPECT_EQ(at, c.text.size());
  std::vector<vx::NoteSummary> rows(c.rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vx::NoteSummary& r = rows[i];
    r.id = fields[i * 3];
    r.title = fields[i * 3 + 1];
    r.preview = fields[i * 3 + 2];
    // Folder ids come after the three fields of every row. at() throws if the index points past
    // the folder table.
    r.folder_id = fields.at(3 * c.rows + c.words[i]);
    // The first three columns must hold a number in each row, because the optional is dereferenced
    // unchecked; the last two may be NaN.
    r.updated_at = *time_of(c.numbers[i]);
    r.created_at = *time_of(c.numbers[c.rows + i]);
    r.revision = *time_of(c.numbers[2 * c.rows + i]);
    r.archived_at = time_of(c.numbers[3 * c.rows + i]);
    r.trashed_at = time_of(c.numbers[4 * c.rows + i]);
  }
  return rows;
}

vx::NoteSummary summary(std::string id, std::string folder, std::string title, std::string preview,
                        int64_t updated, int64_t created) {
  vx::NoteSummary s;
  s.id = std::move(id);
  s.folder_id = std::move(folder);
  s.title = std::move(title);
  s.preview = std::move(preview);
  s.updated_at = updated;
  s.created_at = created;
  s.revision = 1;
  return s;
}

TEST(SummaryColumns, TheRowsComeBackFromTheTextAndItsLengths) {
  std::vector<vx::NoteSummary> rows = {
      summary("a", "inbox", "Ünïcödé ✓ 😀 e\xCC\x81", "👩‍👩‍👧 family", 1700000123456, 1),
      summary("b", "work", "", "", 0, -1),
      summary("c", "inbox", "quote \" backslash \\ tab \t newline \n nul", std::string("x\0y", 3),
              999999, 1000000),
      summary("d", "work", "\x7F/\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD", -1234567,
              (int64_t{1} << 53) - 1),
      summary("e", "inbox", std::string(3000, 'x'), "p", int64_t{1} << 60, INT64_MIN),
  };
  // These edits put 0 and -1 into optional times, which must not be read as absent. The large
  // values 2^60, 2^62 and INT64_MIN are powers of two in magnitude, so a double holds them exactly
  // and the rows can be compared for equality.
  rows[0].revision = 42;
  rows[1].archived_at = 0;
  rows[1].trashed_at = 1700000000005;
  rows[3].archived_at = -1;
  rows[4].trashed_at = int64_t{1} << 62;
  EXPECT_EQ(decode(summary_columns_bytes(rows)), rows);
  // Beyond 2^53 a time arrives rounded, as the page would read it from JSON.
  rows[4].updated_at = (int64_t{1} << 60) + 1;
  EXPECT_EQ(decode(summary_columns_bytes(rows))[4].updated_at, int64_t{1} << 60);
}

TEST(SummaryColumns, LengthsCountUtf16Units) {
  // One row per text: its title's length as the page counts it.
  const std::pair<std::string, int> cases[] = {
      {"abc", 3}, {"é", 1}, {"e\xCC\x81", 2}, {"✓", 1}, {"😀", 2}, {"👩‍👧", 5}, {"\n\"\\", 3},
  };
  for (const auto& [title, units] : cases) {
    Columns c = read_columns(summary_columns_bytes({summary("", "f", title, "", 0, 0)}));
    // In order: folder index 0, empty id, the title's units, empty preview, and 1 for the folder
    // id "f".
    EXPECT_EQ(c.words, (std::vector<std::uint32_t>{0, 0, static_cast<std::uint32_t>(units), 0, 1}))
        << title;
  }
}

TEST(SummaryColumns, AnEmptyListAndOneFolderTable) {
  std::string empty = summary_columns_bytes({});
  EXPECT_EQ(empty, std::string(kSummaryColumnsMagic, 8) + std::string(16, '\0'));
  // Folder "b" is used twice but listed once, and it comes before "a" because the table follows
  // first use, not the alphabet.
  Columns c = read_columns(
      summary_columns_bytes({summary("1", "b", "", "", 0, 0), summary("2", "a", "", "", 0, 0),
                             summary("3", "b", "", "", 0, 0)}));
  EXPECT_EQ(c.folders, 2u);
  // Folder indexes, the rows' lengths, then the folder ids' lengths: "b", "a".
  EXPECT_EQ(c.words, (std::vector<std::uint32_t>{0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1}));
  EXPECT_EQ(to_utf8(c.text), "123ba");
}

TEST(SummaryColumns, TextThatIsNotUtf8GoesAsItsReplacement) {
  // Each of the stray bytes FF and FE, and the cut-off lead byte C3, becomes one U+FFFD. The
  // lengths must describe the replaced text, or the checks in decode would fail.
  std::vector<vx::NoteSummary> rows = {summary("a", "f", "bad \xFF\xFE end", "\xC3", 0, 0)};
  std::vector<vx::NoteSummary> decoded = decode(summary_columns_bytes(rows));
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].title, "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(decoded[0].preview, "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vexalune::shell
