/*
 * Fills the open library with image attachments, then has a separate step program export, import,
 * bare-insert and tree-read that library, and turns the JSON object from each step into printed
 * lines and a returned object. The attachments must be in place before any timing starts, since
 * the bare read and the steps work on the enlarged library. The export has to come before the
 * import and the tree read, because both take the file it leaves in the directory. That file's
 * size also divides the peak memory of both export and import.
 */
#include "portable_figures.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Sizes are drawn evenly between the two byte limits, about 275 KiB on average, so 300 attachments
// come to roughly 84 MB.
constexpr int kAttachments = 300;
constexpr int kExportRuns = 3;
constexpr std::size_t kMinBytes = 50 * 1024;
constexpr std::size_t kMaxBytes = 500 * 1024;

vx::Json image_document(const std::string& attachment_id, const std::string& words) {
  return {{"type", "doc"},
          {"content",
           vx::Json::array({{{"type", "paragraph"},
                             {"content", vx::Json::array({{{"type", "text"}, {"text", words}}})}},
                            {{"type", "image"},
                             {"attrs",
                              {{"attachmentId", attachment_id},
                               {"alt", nullptr},
                               {"src", ""},
                               {"title", nullptr}}}}})}};
}

// Runs the step program and returns the JSON object it prints last.
vx::Json run_step(const std::filesystem::path& step, const std::string& mode,
                  const std::filesystem::path& dir) {
  // popen passes this string to a shell; the quotes keep a path with spaces as one argument.
  std::string command = "'" + step.string() + "' " + mode + " '" + dir.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    std::fprintf(stderr, "cannot run %s\n", command.c_str());
    std::exit(1);
  }
  // The pipe is drained to its end before pclose, so the step never blocks on a full pipe. Only
  // standard output arrives here; the step's error text goes straight to this process's standard
  // error.
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) {
    std::fprintf(stderr, "%s failed:\n%s\n", command.c_str(), out.c_str());
    std::exit(1);
  }
  // Cuts out the last line, ignoring newlines after it. For "a\nbcd\n", end is 4, the newline
  // before it is at 1, begin becomes 2 and three characters, "bcd", are parsed. If there is no
  // earlier newline, begin is 0.
  std::size_t end = out.find_last_not_of('\n');
  std::size_t begin = end == std::string::npos ? std::string::npos : out.rfind('\n', end);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return vx::Json::parse(out.substr(begin, end == std::string::npos ? 0 : end - begin + 1));
}

}  // namespace

vx::OrderedJson portable_figures(vx::Database& db, const std::vector<std::string>& note_ids,
                                 const std::filesystem::path& dir,
                                 const std::function<double()>& bare_read,
                                 const std::filesystem::path& self) {
  std::mt19937_64 rng(99);
  std::uniform_int_distribution<std::size_t> size(kMinBytes, kMaxBytes);
  // note_ids must not be empty, or size() - 1 wraps round. Ids are drawn with repetition, so one
  // note may be saved several times, which is why its revision is read afresh in each round.
  std::uniform_int_distribution<std::size_t> which(0, note_ids.size() - 1);
  std::size_t attachment_bytes = 0;
  for (int i = 0; i < kAttachments; ++i) {
    // Random bytes, as incompressible as real images.
    std::vector<uint8_t> bytes(size(rng));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
    attachment_bytes += bytes.size();
    vx::Result<vx::Attachment> a =
        db.add_attachment("image-" + std::to_string(i) + ".png", "image/png", bytes, std::nullopt,
                          1800000000000LL + i);
    const std::string& note_id = note_ids[which(rng)];
    vx::Result<std::optional<vx::Note>> note = db.get_note(note_id);
    // The last test covers a read that succeeded but found no note under the id.
    if (!a.ok() || !note.ok() || !*note) {
      std::fprintf(stderr, "adding attachments failed\n");
      std::exit(1);
    }
    // Keeps the title but replaces the note's whole document with the image document.
    vx::SaveNoteInput input{note_id, (**note).revision, (**note).title,
                            image_document(a->id, "picture " + std::to_string(i))};
    if (!db.save_note(input, 1800000000000LL + i).ok() ||
        !db.link_attachment(note_id, a->id).ok()) {
      std::fprintf(stderr, "linking attachments failed\n");
      std::exit(1);
    }
  }

  double bare_ms = bare_read();
  std::filesystem::path step = self.parent_path() / "portable_step";
  // The export is quick enough to take the best of a few runs, as the other
  // figures do; the import runs once.
  vx::Json exported = run_step(step, "export", dir);
  for (int i = 1; i < kExportRuns; ++i) {
    vx::Json again = run_step(step, "export", dir);
    // The whole object is replaced, so the time, phases and peak memory reported all belong to the
    // same run.
    if (again["ms"].get<double>() < exported["ms"].get<double>()) exported = std::move(again);
  }
  vx::Json imported = run_step(step, "import", dir);
  vx::Json bare_insert = run_step(step, "bare", dir);
  vx::Json tree_read = run_step(step, "read-tree", dir);
  double file_bytes = exported["fileBytes"].get<double>();

  // Both rows are set against the bare read, also the import; its comparison with a bare insert is
  // printed separately. 300 ms against a bare 100 ms gives ratio 3.00.
  auto report = [&](const char* name, const vx::Json& fig) {
    double ms = fig["ms"].get<double>();
    double peak = fig["peakBytes"].get<double>();
    std::printf(
        "%-18s store %8.1f ms   bare query %8.1f ms   ratio %5.2f   peak %.0f MB (%.2fx the "
        "%.0f MB file)\n",
        name, ms, bare_ms, ms / bare_ms, peak / 1e6, peak / file_bytes, file_bytes / 1e6);
  };
  std::printf("attachments        %d files, %.0f MB\n", kAttachments, attachment_bytes / 1e6);
  report("export_library", exported);
  report("import_library", imported);
  std::printf(
      "import reading     streaming %8.1f ms (peak %.0f MB)   tree %8.1f ms (peak %.0f MB)\n",
      imported["phases"]["parse"].get<double>(), imported["readPeakBytes"].get<double>() / 1e6,
      tree_read["ms"].get<double>(), tree_read["peakBytes"].get<double>() / 1e6);
  // Just the import call, without reading and parsing the file, so that it is comparable with the
  // bare insert.
  const double import_ms = imported["phases"]["import"].get<double>();
  const double insert_ms = bare_insert["ms"].get<double>();
  const double insert_files_ms = bare_insert["withFilesMs"].get<double>();
  std::printf(
      "import (the call)  store %8.1f ms   bare insert %8.1f ms   ratio %5.2f   (bare insert "
      "with the attachment files %.1f ms, ratio %.2f)\n",
      import_ms, insert_ms, import_ms / insert_ms, insert_files_ms, import_ms / insert_files_ms);
  for (const auto& [key, value] : exported["phases"].items()) {
    std::printf("  export %-10s %8.1f ms\n", key.c_str(), value.get<double>());
  }
  for (const auto& [key, value] : imported["phases"].items()) {
    std::printf("  import %-10s %8.1f ms\n", key.c_str(), value.get<double>());
  }

  vx::OrderedJson out = vx::OrderedJson::object();
  out["attachments"] = kAttachments;
  out["attachmentBytes"] = attachment_bytes;
  out["exportFileBytes"] = file_bytes;
  for (const auto& [name, fig] :
       {std::pair<const char*, const vx::Json&>{"exportLibrary", exported},
        {"importLibrary", imported}}) {
    double ms = fig["ms"].get<double>();
    double peak = fig["peakBytes"].get<double>();
    out[name] = {{"storeMs", ms},
                 {"bareMs", bare_ms},
                 {"ratio", ms / bare_ms},
                 {"peakBytes", peak},
                 {"peakPerFileByte", peak / file_bytes},
                 {"phasesMs", vx::OrderedJson(fig["phases"])}};
  }
  out["importVsBareInsert"] = {{"importMs", import_ms},
                               {"bareInsertMs", insert_ms},
                               {"ratio", import_ms / insert_ms},
                               {"bareInsertWithFilesMs", insert_files_ms},
                               {"ratioWithFiles", import_ms / insert_files_ms}};
  out["importReading"] = {{"streamingMs", imported["phases"]["parse"]},
                          {"streamingPeakBytes", imported["readPeakBytes"]},
                          {"treeMs", tree_read["ms"]},
                          {"treePeakBytes", tree_read["peakBytes"]}};
  return out;
}
