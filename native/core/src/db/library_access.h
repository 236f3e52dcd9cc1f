#pragma once

// Whether the library file can be written, told before it is opened, so that
// a library nobody may change opens for reading and says why at once rather
// than failing at the first save.

#include <filesystem>
#include <optional>
#include <string>

namespace vx::detail {

// Why nothing may be written to the library at `db_path`, or none. A file or
// folder that grants no one write access counts as read-only even for a
// user the system would let write it (root): it was made so on purpose.
// SQLite keeps its log files beside the library, so its folder counts too,
// and so does the folder of the attachment files.
std::optional<std::string> unwritable_reason(const std::filesystem::path& db_path,
                                             const std::filesystem::path& attachments_dir);

// The SQLite URI that opens `db_path` for reading only. With `immutable`,
// SQLite creates no file beside it and takes no lock.
std::string read_only_uri(const std::filesystem::path& db_path, bool immutable);

}  // namespace vx::detail
