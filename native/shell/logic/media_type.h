#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexalune::shell {

// The final name component of a path (trailing "/" and "/." ignored); none
// for a path that ends in ".." or has no name.
std::optional<std::string_view> final_component(std::string_view path);

// The media type for a path's extension: "image/png", "image/jpeg",
// "image/gif", "image/webp", else "application/octet-stream".
std::string guess_media_type(std::string_view path);

// True for the four image types that notes accept.
bool is_image_media_type(std::string_view media_type);

}  // namespace vexalune::shell
