#include "summary_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vx/json.h"

namespace vexalune::shell {
namespace {

// UTF-16 of valid UTF-8, and back: the page's view of the text.
std::u16string to_utf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t v = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += 1 + extra;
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

int64_t time_of(const vx::Json& list, std::size_t at) {
  int64_t hi = list.at(at).get<int64_t>();
  int64_t lo = list.at(at + 1).get<int64_t>();
  if (lo == -1) return hi;
  EXPECT_GE(lo, 0);
  EXPECT_LT(lo, 1000000);
  return hi * 1000000 + lo;
}

// The rows as the page rebuilds them from the text.
std::vector<vx::NoteSummary> decode(const std::string& text) {
  vx::Json c = vx::Json::parse(text);
  std::u16string all = to_utf16(c.at("text").get<std::string>());
  std::vector<vx::NoteSummary> rows(c.at("folder").size());
  std::size_t at = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vx::NoteSummary& r = rows[i];
    r.folder_id = c.at("folders").at(c.at("folder").at(i).get<std::size_t>()).get<std::string>();
    for (std::size_t k = 0; k < 3; ++k) {
      std::size_t n = c.at("lengths").at(i * 3 + k).get<std::size_t>();
      EXPECT_LE(at + n, all.size());
      std::string field = to_utf8(all.substr(at, n));
      at += n;
      (k == 0 ? r.id : k == 1 ? r.title : r.preview) = field;
    }
    r.updated_at = time_of(c.at("times"), i * 4);
    r.created_at = time_of(c.at("times"), i * 4 + 2);
    r.revision = c.at("revision").at(i).get<int64_t>();
  }
  EXPECT_EQ(at, all.size());
  for (const char* key : {"archived", "trashed"}) {
    const vx::Json& list = c.at(key);
    EXPECT_EQ(list.size() % 3, 0u) << key;
    for (std::size_t j = 0; j + 2 < list.size(); j += 3) {
      auto& row = rows.at(list.at(j).get<std::size_t>());
      (std::string(key) == "archived" ? row.archived_at : row.trashed_at) = time_of(list, j + 1);
    }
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
  rows[0].revision = 42;
  rows[1].archived_at = 0;
  rows[1].trashed_at = 1700000000005;
  rows[3].archived_at = -1;
  rows[4].trashed_at = INT64_MAX;
  EXPECT_EQ(decode(summary_columns_text(rows)), rows);
}

TEST(SummaryColumns, LengthsCountUtf16Units) {
  // One row per text: its title's length as the page counts it.
  const std::pair<std::string, int> cases[] = {
      {"abc", 3}, {"é", 1}, {"e\xCC\x81", 2}, {"✓", 1}, {"😀", 2}, {"👩‍👧", 5}, {"\n\"\\", 3},
  };
  for (const auto& [title, units] : cases) {
    vx::Json c = vx::Json::parse(summary_columns_text({summary("", "f", title, "", 0, 0)}));
    EXPECT_EQ(c.at("lengths"), vx::Json::array({0, units, 0})) << title;
  }
}

TEST(SummaryColumns, AnEmptyListAndOneFolderTable) {
  EXPECT_EQ(summary_columns_text({}),
            R"({"folders":[],"folder":[],"lengths":[],"text":"","times":[],"revision":[],)"
            R"("archived":[],"trashed":[]})");
  vx::Json c = vx::Json::parse(
      summary_columns_text({summary("1", "b", "", "", 0, 0), summary("2", "a", "", "", 0, 0),
                            summary("3", "b", "", "", 0, 0)}));
  EXPECT_EQ(c.at("folders"), vx::Json::array({"b", "a"}));
  EXPECT_EQ(c.at("folder"), vx::Json::array({0, 1, 0}));
}

TEST(SummaryColumns, TextThatIsNotUtf8GoesAsItsReplacement) {
  std::vector<vx::NoteSummary> rows = {summary("a", "f", "bad \xFF\xFE end", "\xC3", 0, 0)};
  std::vector<vx::NoteSummary> decoded = decode(summary_columns_text(rows));
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].title, "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
  EXPECT_EQ(decoded[0].preview, "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vexalune::shell
