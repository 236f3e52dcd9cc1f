#pragma once
// Choosing and answering a clipboard image for a paste into a note.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexalune::shell {

// The clipboard target to read among those offered: PNG first, then JPEG,
// WebP and GIF; none when no image type that notes accept is offered.
std::optional<std::string> clipboard_image_target(const std::vector<std::string>& targets);

// {"mediaType", "byteLength", "bytesBase64"}; an image over the import limit
// leaves out its bytes, so that the interface can refuse it by its size.
nlohmann::ordered_json clipboard_image_json(std::string_view media_type, std::string_view bytes);

}  // namespace vexalune::shell
