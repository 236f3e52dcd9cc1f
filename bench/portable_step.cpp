// One step of the portable library benchmark, in a process of its own:
// "export DIR" writes DIR/export.json from DIR/vexalune.db; "import DIR"
// imports that file into a new library under DIR/imported. Prints one JSON
// object: the time, its phases and the peak memory the step added.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "vx/database.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
double status_bytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

template <class T>
T must(vx::Result<T> r, const char* what) {
  if (!r.ok()) {
    std::fprintf(stderr, "%s failed: %s\n", what, r.error().display().c_str());
    std::exit(1);
  }
  return std::move(r).value();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: portable_step export|import DIR\n");
    return 2;
  }
  std::string mode = argv[1];
  std::filesystem::path dir = argv[2];
  std::filesystem::path file = dir / "export.json";
  vx::OrderedJson phases = vx::OrderedJson::object();
  vx::OrderedJson out = vx::OrderedJson::object();

  if (mode == "export") {
    vx::Database db = must(vx::Database::open(dir / "vexalune.db", dir / "attachments"), "open");
    double base = status_bytes("VmRSS");
    auto start = Clock::now();
    std::string text = must(db.export_library_json("0.1.0", 1900000000000LL), "export");
    phases["exportText"] = ms_since(start);
    out["ms"] = ms_since(start);
    out["peakBytes"] = status_bytes("VmHWM") - base;
    out["fileBytes"] = text.size();
    std::ofstream(file, std::ios::binary) << text;
  } else if (mode == "import") {
    std::filesystem::path target = dir / "imported";
    std::filesystem::remove_all(target);
    vx::Database db =
        must(vx::Database::open(target / "vexalune.db", target / "attachments"), "open");
    double base = status_bytes("VmRSS");
    auto start = Clock::now();
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      text.resize(std::filesystem::file_size(file));
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
    }
    phases["readFile"] = ms_since(start);
    // The command layer's path: the library read straight from its text,
    // each note's document built only when the import writes the note.
    auto parse_start = Clock::now();
    vx::ReadResult<vx::DeferredPortableLibrary> lib = vx::read_portable_library_deferred(text);
    if (!lib.ok()) {
      std::fprintf(stderr, "read failed: %s\n", lib.error().c_str());
      return 1;
    }
    phases["parse"] = ms_since(parse_start);
    out["readPeakBytes"] = status_bytes("VmHWM") - base;
    auto import_start = Clock::now();
    vx::ImportReport report =
        must(db.import_library(std::move(lib).value(), 1900000000001LL), "import");
    phases["import"] = ms_since(import_start);
    out["ms"] = ms_since(start);
    out["peakBytes"] = status_bytes("VmHWM") - base;
    out["notes"] = report.imported_notes;
    out["attachments"] = report.imported_attachments;
  } else if (mode == "read-tree") {
    // The same library text read the general way: a JSON tree, then records.
    std::string text;
    {
      std::ifstream in(file, std::ios::binary);
      text.resize(std::filesystem::file_size(file));
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
    }
    double base = status_bytes("VmRSS");
    auto start = Clock::now();
    vx::Result<vx::Json> tree = vx::parse_json_value(text);
    if (!tree.ok()) {
      std::fprintf(stderr, "parse failed\n");
      return 1;
    }
    vx::ReadResult<vx::PortableLibrary> lib = vx::read_portable_library(tree.value());
    if (!lib.ok()) {
      std::fprintf(stderr, "read failed: %s\n", lib.error().c_str());
      return 1;
    }
    out["ms"] = ms_since(start);
    out["peakBytes"] = status_bytes("VmHWM") - base;
  } else {
    std::fprintf(stderr, "unknown step %s\n", mode.c_str());
    return 2;
  }
  out["phases"] = phases;
  std::printf("%s\n", vx::dump_compact(out).c_str());
  return 0;
}
