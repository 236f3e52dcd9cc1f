#include "shadow_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "siphash.h"
#include "vx/json.h"
#include "vx/record_reader.h"

namespace vexalune::sync {

namespace {

// The journal may grow to the file's size, so that writing the whole file
// again costs no more than the appends it replaces; a small file's journal to
// this much.
constexpr uint64_t kMinJournalBytes = 16 * 1024;

std::string errno_text(int err) {
  return std::strerror(err);
}

// The whole file's bytes; ENOENT left to the caller.
Failure read_bytes(const std::filesystem::path& path, std::string& out, int& err) {
  err = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return errno_text(err);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ::close(fd);
      return errno_text(err);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::nullopt;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes all bytes to a new file and flushes them to the disk.
Failure write_durably(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno_text(errno);
  bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) return errno_text(errno);
  if (!ok) return errno_text(err);
  return std::nullopt;
}

// Makes a rename or a new file survive a power loss.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string line_hash(std::string_view text) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, siphash13(text));
  return hex;
}

std::string new_generation() {
  std::random_device random;
  uint64_t value = (static_cast<uint64_t>(random()) << 32) ^ random();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016" PRIx64, value);
  return hex;
}

vx::Json changed_entries(const std::vector<DigestMap::Change>& changes) {
  vx::Json out = vx::Json::object();
  for (const DigestMap::Change& c : changes) {
    out[std::string(c.key)] = c.value == nullptr ? vx::Json(nullptr) : vx::Json(*c.value);
  }
  return out;
}

// A map's changes in a journal line: every value a string, or null for an
// entry that is gone.
bool valid_changes(const vx::Json& v) {
  if (!v.is_object()) return false;
  return std::all_of(v.begin(), v.end(),
                     [](const vx::Json& value) { return value.is_string() || value.is_null(); });
}

void apply_changes(const vx::Json& v, DigestMap& m) {
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.value().is_null()) {
      m.erase(it.key());
    } else {
      m[it.key()] = it.value().get<std::string>();
    }
  }
}

// Applies one journal line of `generation`, all of it or, when it is cut
// short, damaged or another generation's, nothing: false then.
bool apply_line(std::string_view line, const std::string& generation, Shadow& s) {
  if (line.size() < 18 || line[16] != ' ') return false;
  std::string_view text = line.substr(17);
  if (line.substr(0, 16) != line_hash(text)) return false;
  vx::JsonParse parsed = vx::parse_json(text);
  const vx::Json* v = std::get_if<vx::Json>(&parsed);
  if (v == nullptr || !v->is_object()) return false;
  auto gen = v->find("journal");
  auto token = v->find("token");
  auto taken = v->find("seedBaselineTaken");
  auto digests = v->find("digests");
  auto seed = v->find("seedBaseline");
  // Lines of earlier versions hold no waiting records.
  auto waiting = v->find("waiting");
  int64_t token_value = 0;
  bool taken_value = false;
  if (gen == v->end() || !gen->is_string() || gen->get<std::string>() != generation ||
      token == v->end() || vx::reader::read_value(*token, token_value) || taken == v->end() ||
      vx::reader::read_value(*taken, taken_value) || digests == v->end() ||
      !valid_changes(*digests) || seed == v->end() || !valid_changes(*seed) ||
      (waiting != v->end() && !valid_changes(*waiting))) {
    return false;
  }
  s.token = token_value;
  s.seed_baseline_taken = taken_value;
  apply_changes(*digests, s.digests);
  apply_changes(*seed, s.seed_baseline);
  if (waiting != v->end()) apply_changes(*waiting, s.waiting);
  return true;
}

// The generation the file's "journal" member names, or none.
std::optional<std::string> generation_of(std::string_view file_text) {
  std::optional<std::string_view> member = vx::member_text(file_text, "journal");
  if (!member) return std::nullopt;
  vx::JsonParse parsed = vx::parse_json(*member);
  const vx::Json* v = std::get_if<vx::Json>(&parsed);
  if (v == nullptr || !v->is_string() || v->get<std::string>().empty()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace

Outcome<Shadow> Shadow::load(const std::filesystem::path& path) {
  Outcome<ShadowFile::Opened> opened = ShadowFile::open(path);
  if (!opened.ok()) return Outcome<Shadow>::fail(opened.error());
  return std::move(opened.value().shadow);
}

ShadowFile::ShadowFile(std::filesystem::path path) : path_(std::move(path)) {
  journal_path_ = path_;
  journal_path_.replace_extension("journal");
}

Outcome<ShadowFile::Opened> ShadowFile::open(const std::filesystem::path& path) {
  using Result = Outcome<Opened>;
  Opened opened{Shadow{}, ShadowFile(path)};
  std::string text;
  int err = 0;
  if (Failure e = read_bytes(path, text, err)) {
    if (err == ENOENT) return opened;
    return Result::fail("sync state " + path.string() + ": " + *e);
  }
  Outcome<Shadow> parsed = Shadow::parse(text);
  if (!parsed.ok()) {
    return Result::fail("sync state " + path.string() + " is unreadable: " + parsed.error());
  }
  Shadow& shadow = opened.shadow;
  ShadowFile& file = opened.file;
  shadow = std::move(parsed.value());
  // A file without a generation (as earlier versions wrote it) has no
  // journal; the first save writes it whole with one.
  std::optional<std::string> generation = generation_of(text);
  std::string journal;
  if (Failure e = read_bytes(file.journal_path_, journal, err); e && err != ENOENT) {
    return Result::fail("sync state " + file.journal_path_.string() + ": " + *e);
  }
  std::size_t at = 0;
  bool whole = true;
  if (generation) {
    while (at < journal.size()) {
      std::size_t end = journal.find('\n', at);
      if (end == std::string::npos ||
          !apply_line(std::string_view(journal).substr(at, end - at), *generation, shadow)) {
        whole = false;
        break;
      }
      at = end + 1;
    }
  }
  shadow.digests.mark_saved();
  shadow.seed_baseline.mark_saved();
  shadow.waiting.mark_saved();
  // Lines after a cut or of another file are left, to be emptied by the
  // next save, which writes the whole file.
  if (generation && whole) {
    file.generation_ = *generation;
    file.journal_bytes_ = at;
    file.file_bytes_ = text.size();
    file.mark_saved(shadow);
  }
  return opened;
}

void ShadowFile::mark_saved(Shadow& shadow) {
  shadow.digests.mark_saved();
  shadow.seed_baseline.mark_saved();
  shadow.waiting.mark_saved();
  digests_lineage_ = shadow.digests.lineage();
  seed_lineage_ = shadow.seed_baseline.lineage();
  waiting_lineage_ = shadow.waiting.lineage();
  token_ = shadow.token;
  seed_taken_ = shadow.seed_baseline_taken;
  known_ = true;
}

Failure ShadowFile::save(Shadow& shadow) {
  if (!known_ || shadow.digests.lineage() != digests_lineage_ ||
      shadow.seed_baseline.lineage() != seed_lineage_ ||
      shadow.waiting.lineage() != waiting_lineage_) {
    return write_whole(shadow);
  }
  return append(shadow);
}

Failure ShadowFile::append(Shadow& shadow) {
  std::vector<DigestMap::Change> digests = shadow.digests.changes();
  std::vector<DigestMap::Change> seed = shadow.seed_baseline.changes();
  std::vector<DigestMap::Change> waiting = shadow.waiting.changes();
  if (digests.empty() && seed.empty() && waiting.empty() && shadow.token == token_ &&
      shadow.seed_baseline_taken == seed_taken_) {
    mark_saved(shadow);
    return std::nullopt;
  }
  vx::OrderedJson record = vx::OrderedJson::object();
  record["journal"] = generation_;
  record["token"] = shadow.token;
  record["seedBaselineTaken"] = shadow.seed_baseline_taken;
  record["digests"] = changed_entries(digests);
  record["seedBaseline"] = changed_entries(seed);
  if (!waiting.empty()) record["waiting"] = changed_entries(waiting);
  std::string text = vx::dump_compact(record);
  std::string line = line_hash(text) + " " + text + "\n";
  if (journal_bytes_ + line.size() > std::max(file_bytes_, kMinJournalBytes)) {
    return write_whole(shadow);
  }
  int fd = ::open(journal_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    known_ = false;
    return "sync state: " + errno_text(errno);
  }
  // A journal that is not the one this file wrote (removed or replaced
  // meanwhile) would lose the lines before this one.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != journal_bytes_) {
    ::close(fd);
    return write_whole(shadow);
  }
  bool ok = write_all(fd, line) && ::fdatasync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    // Part of the line may be in the journal: no line may follow it.
    known_ = false;
    return "sync state: " + errno_text(err);
  }
  if (journal_bytes_ == 0) sync_directory(journal_path_.parent_path());
  journal_bytes_ += line.size();
  mark_saved(shadow);
  return std::nullopt;
}

Failure ShadowFile::write_whole(Shadow& shadow) {
  known_ = false;
  std::string generation = new_generation();
  std::string text = shadow.to_json_text();
  text.pop_back();
  text += ",\"journal\":\"" + generation + "\"}";
  std::filesystem::path tmp = path_;
  tmp.replace_extension("json.tmp");
  if (Failure e = write_durably(tmp, text)) return "sync state: " + *e;
  std::error_code ec;
  std::filesystem::rename(tmp, path_, ec);
  if (ec) return "sync state: " + ec.message();
  // The old journal's lines name the old generation: until it is emptied,
  // a reader ignores them.
  int fd = ::open(journal_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = errno;
  if (fd >= 0) ::close(fd);
  sync_directory(path_.parent_path());
  if (fd < 0) return "sync state: " + errno_text(err);
  generation_ = std::move(generation);
  journal_bytes_ = 0;
  file_bytes_ = text.size();
  mark_saved(shadow);
  return std::nullopt;
}

}  // namespace vexalune::sync
