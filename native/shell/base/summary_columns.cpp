#include "summary_columns.h"

#include <cstdint>
#include <map>
#include <string_view>

#include "vx/json_writer.h"
#include "vx/utf8.h"

namespace vexalune::shell {

namespace {

constexpr int64_t kTimeSplit = 1000000;
constexpr int64_t kSafeInteger = (int64_t{1} << 53) - 1;

// The string's length in UTF-16 code units, as the page's string has it.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // each scalar's first byte
    if (c >= 0xF0) ++units;           // beyond U+FFFF: a surrogate pair
  }
  return units;
}

class ColumnsWriter {
 public:
  explicit ColumnsWriter(std::size_t rows) {
    lengths_.reserve(rows * 3 * 4);
    times_.reserve(rows * 4 * 8);
    revision_.reserve(rows * 2);
    folder_.reserve(rows * 2);
  }

  void add(std::size_t row, const vx::NoteSummary& s) {
    auto [it, added] = folder_index_.try_emplace(s.folder_id, folder_index_.size());
    if (added) {
      if (folders_.size() > 1) folders_ += ',';
      vx::append_json_string(folders_, s.folder_id);
    }
    number(folder_, static_cast<int64_t>(it->second));
    for (const std::string* field : {&s.id, &s.title, &s.preview}) text(*field);
    time(times_, s.updated_at);
    time(times_, s.created_at);
    number(revision_, s.revision);
    if (s.archived_at) marked(archived_, row, *s.archived_at);
    if (s.trashed_at) marked(trashed_, row, *s.trashed_at);
  }

  std::string finish(std::size_t text_bytes) {
    std::string out;
    out.reserve(text_bytes + folders_.size() + folder_.size() + lengths_.size() + times_.size() +
                revision_.size() + archived_.size() + trashed_.size() + 128);
    out += "{\"folders\":";
    out += folders_;
    out += "],\"folder\":";
    close(out, folder_);
    out += ",\"lengths\":";
    close(out, lengths_);
    out += ",\"text\":\"";
    out += text_;
    out += "\",\"times\":";
    close(out, times_);
    out += ",\"revision\":";
    close(out, revision_);
    out += ",\"archived\":";
    close(out, archived_);
    out += ",\"trashed\":";
    close(out, trashed_);
    out += '}';
    return out;
  }

  void reserve_text(std::size_t bytes) { text_.reserve(bytes); }

 private:
  static void number(std::string& list, int64_t v) {
    list += list.empty() ? '[' : ',';
    vx::append_json_int(list, v);
  }
  static void close(std::string& out, const std::string& list) {
    out += list.empty() ? "[" : list;
    out += ']';
  }
  static void time(std::string& list, int64_t v) {
    if (v > kSafeInteger || v < -kSafeInteger) {
      number(list, v);
      number(list, -1);
      return;
    }
    int64_t hi = v / kTimeSplit;
    int64_t lo = v % kTimeSplit;
    if (lo < 0) {  // rounds toward minus infinity, so that lo stays positive
      hi -= 1;
      lo += kTimeSplit;
    }
    number(list, hi);
    number(list, lo);
  }
  static void marked(std::string& list, std::size_t row, int64_t v) {
    number(list, static_cast<int64_t>(row));
    time(list, v);
  }

  void text(const std::string& field) {
    // The page cuts the text by these lengths, so they must be those of
    // what it reads: text that is not valid UTF-8 goes as its replacement.
    std::string replaced;
    std::string_view valid = field;
    if (!vx::utf8::is_valid(field)) {
      replaced = vx::utf8::lossy(field);
      valid = replaced;
    }
    number(lengths_, static_cast<int64_t>(utf16_length(valid)));
    // Written as a JSON string, without its quotes.
    scratch_.clear();
    vx::append_json_string(scratch_, valid);
    text_.append(scratch_, 1, scratch_.size() - 2);
  }

  std::map<std::string_view, std::size_t> folder_index_;
  std::string folders_ = "[";
  std::string folder_, lengths_, text_, times_, revision_, archived_, trashed_, scratch_;
};

}  // namespace

std::string summary_columns_text(const std::vector<vx::NoteSummary>& rows) {
  std::size_t text_bytes = 0;
  for (const vx::NoteSummary& s : rows)
    text_bytes += s.id.size() + s.title.size() + s.preview.size();
  ColumnsWriter writer(rows.size());
  writer.reserve_text(text_bytes + text_bytes / 16 + 16);
  for (std::size_t row = 0; row < rows.size(); ++row) writer.add(row, rows[row]);
  return writer.finish(text_bytes);
}

}  // namespace vexalune::shell
