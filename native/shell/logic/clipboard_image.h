#pragma once
// Choosing and answering a clipboard image for a paste into a note.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vx/error.h"

namespace vexalune::shell {

// The clipboard target to read among those offered: PNG first, then JPEG,
// WebP and GIF; none when no image type that notes accept is offered.
std::optional<std::string> clipboard_image_target(const std::vector<std::string>& targets);

// The reply of a clipboard image, read by the page as bytes: a zero byte, the
// bare media type, a zero byte, then the image's bytes as they are. An image
// over the import limit is refused as the picker refuses such a file.
vx::Result<std::string> clipboard_image_reply(std::string_view media_type, std::string_view bytes);

}  // namespace vexalune::shell
