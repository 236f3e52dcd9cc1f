#pragma once
// Files replaced whole: the new bytes go to a temporary file beside the
// target, are flushed to the disk, and the temporary file is renamed over the
// target, so the target is always the old file or the complete new one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vx::bridge {

// The error's description, or none when written.
std::optional<std::string> write_file_durably(const std::filesystem::path& target,
                                              std::string_view bytes);

// The same with bytes made piece by piece: `produce` hands each piece, in
// order, to the function it is given. The pieces reach the file through a
// buffer, in large writes, with no copy of the whole text in memory; what
// `produce` throws is the error's description.
using PieceSink = std::function<void(std::string_view)>;
std::optional<std::string> write_file_durably_in_pieces(
    const std::filesystem::path& target, const std::function<void(const PieceSink&)>& produce);

// Copies `source` onto `target` the same way; the description, or none.
std::optional<std::string> copy_file_durably(const std::filesystem::path& source,
                                             const std::filesystem::path& target);

}  // namespace vx::bridge
