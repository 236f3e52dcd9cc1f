// The portable library read two ways, straight from the text and through the
// parsed tree, and imported: both give the same reply and the same rows.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "vx/database.h"
#include "vx/json.h"
#include "vx/records.h"

namespace {

constexpr int64_t kNow = 1'700'000'000'000;

vx::ReadResult<vx::PortableLibrary> read_through_tree(std::string_view text) {
  vx::JsonParse parsed = vx::parse_json(text);
  if (auto* e = std::get_if<vx::JsonParseError>(&parsed)) {
    return vx::ReadResult<vx::PortableLibrary>::failure(e->message);
  }
  return vx::read_portable_library(std::get<vx::Json>(parsed));
}

// The deferred library with every note's content read as the text reader
// reads it; false when one does not read.
bool resolve(vx::DeferredPortableLibrary& deferred) {
  for (std::size_t i = 0; i < deferred.contents.size(); ++i) {
    vx::Result<vx::Json> content = vx::parse_deferred_content(deferred.contents[i]);
    if (!content) return false;
    deferred.library.notes[i].content = std::move(content).value();
  }
  deferred.contents.clear();
  return true;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// The import's outcome and the library afterwards, with every new id written
// back as the id it replaced and every list in a fixed order, so that two
// imports compare equal exactly when they wrote the same rows.
struct Outcome {
  std::string reply;
  vx::Json rows;
  bool operator==(const Outcome&) const = default;
};

template <class Library>
Outcome import_into_fresh_library(Library library, const std::string& name) {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-fuzz-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  const std::filesystem::path dir = root / name;
  std::filesystem::remove_all(dir);
  vx::Result<vx::Database> db = vx::Database::open(dir / "vexalune.db", dir / "attachments");
  FUZZ_REQUIRE(db.ok());
  vx::Result<vx::ImportReport> report = db->import_library(std::move(library), kNow);
  Outcome out;
  std::map<std::string, std::string> new_to_old;
  if (report) {
    vx::append_json_text(out.reply, report.value());
    for (const auto& [from, to] : report->id_map) new_to_old.emplace(to, from);
  } else {
    out.reply = report.error().to_json_text();
  }
  vx::Result<vx::PortableLibrary> exported = db->export_library("fuzz", kNow);
  FUZZ_REQUIRE(exported.ok());
  std::string rows;
  vx::append_json_text(rows, exported.value());
  for (const auto& [to, from] : new_to_old) {
    replace_all(rows, to, from);
    replace_all(out.reply, to, from);
  }
  out.rows = vx::Json::parse(rows);
  for (auto& [key, member] : out.rows.items()) {
    if (member.is_array()) {
      std::sort(member.begin(), member.end(),
                [](const vx::Json& a, const vx::Json& b) { return a.dump() < b.dump(); });
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vx::ReadResult<vx::PortableLibrary> tree = read_through_tree(text);
  vx::ReadResult<vx::PortableLibrary> streamed = vx::read_portable_library_text(text);
  vx::ReadResult<vx::DeferredPortableLibrary> deferred = vx::read_portable_library_deferred(text);

  FUZZ_REQUIRE(tree.ok() == streamed.ok());
  FUZZ_REQUIRE(tree.ok() == deferred.ok());
  if (!tree.ok()) {
    FUZZ_REQUIRE(streamed.error() == tree.error());
    FUZZ_REQUIRE(deferred.error() == tree.error());
    return 0;
  }
  FUZZ_REQUIRE(streamed.value() == tree.value());
  vx::DeferredPortableLibrary resolved = deferred.value();
  FUZZ_REQUIRE(resolve(resolved));
  FUZZ_REQUIRE(resolved.library == tree.value());

  const Outcome from_tree = import_into_fresh_library(std::move(tree).value(), "tree");
  const Outcome from_text = import_into_fresh_library(std::move(deferred).value(), "text");
  FUZZ_REQUIRE(from_tree == from_text);
  return 0;
}
