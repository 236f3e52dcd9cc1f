#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/error.h"

namespace vexalune::shell {

// Largest file read for the interface as an image: 10 MiB.
inline constexpr std::uint64_t kImportFileLimit = 10485760;

// A file read for the interface.
struct ImportFileResult {
  std::string name;        // the file's name, or "attachment"
  std::string media_type;  // from guess_media_type
  std::string bytes_base64;

  bool operator==(const ImportFileResult&) const = default;
};

// {"name","mediaType","bytesBase64"}
nlohmann::ordered_json to_json(const ImportFileResult& result);

// {"contents"}
nlohmann::ordered_json text_result_json(const std::string& contents);

// Reads a file of at most 10 MiB; the size is checked before the file is
// read, so a huge file is refused without being loaded.
vx::Result<ImportFileResult> read_import_file(const std::string& path);

// Reads the dropped images among `paths`, in order. Paths that are not
// existing regular files, or not images by extension, are skipped; the first
// file that cannot be read fails the whole call.
vx::Result<std::vector<ImportFileResult>> read_dropped_import_files(
    const std::vector<std::string>& paths);

// Reads a whole file as UTF-8 text, with no size limit.
vx::Result<std::string> read_text_file(const std::string& path);

// The most memory an import of a library file of `size` bytes takes: the
// file's text, with a fraction of it for the ids and the records of a run,
// and the library's page cache.
std::uint64_t library_import_memory(std::uint64_t size);

// The memory this machine can give without swapping ("MemAvailable" of
// `meminfo`, the text of /proc/meminfo); none when it does not say.
std::optional<std::uint64_t> available_memory(std::string_view meminfo);
std::optional<std::uint64_t> available_memory();

// Reads a library file for an import, with no size limit of its own: a
// file whose import cannot fit in `available` bytes is refused before any
// of it is read, with a text that says how much it needs.
vx::Result<std::string> read_library_file(const std::string& path,
                                          std::optional<std::uint64_t> available);

}  // namespace vexalune::shell
