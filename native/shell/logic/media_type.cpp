/*
 * Works out an image type from the text of a path alone, without opening the file.
 * guess_media_type takes the last name from final_component, lower-cases what follows its last dot
 * and compares that with a fixed list. The image types it returns are the ones is_image_media_type
 * accepts, so the two lists have to change together.
 */
#include "media_type.h"

#include "vx/ascii.h"
#include "vx/utf8.h"

namespace vexalune::shell {

std::optional<std::string_view> final_component(std::string_view path) {
  // Loops because one trim can uncover another: "a/b/./" becomes "a/b/.", then "a/b", which gives
  // "b". A lone "/" is left standing and ends as an empty name, so none.
  while (true) {
    if (path.size() > 1 && path.ends_with('/')) {
      path.remove_suffix(1);
    } else if (path.ends_with("/.")) {
      path.remove_suffix(2);
    } else {
      break;
    }
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

std::string guess_media_type(std::string_view path) {
  constexpr std::string_view kUnknown = "application/octet-stream";
  const std::optional<std::string_view> name = final_component(path);
  if (!name) return std::string(kUnknown);
  const std::size_t dot = name->rfind('.');
  // A leading dot starts a hidden name, not an extension: ".png" is unknown, while "a.b.PNG" is a
  // PNG image.
  if (dot == std::string_view::npos || dot == 0) return std::string(kUnknown);
  const std::string_view extension = name->substr(dot + 1);
  if (!vx::utf8::is_valid(extension)) return std::string(kUnknown);
  // Only ASCII letters can match the table, and no non-ASCII character
  // lower-cases to one of them, so ASCII lower-casing decides the same.
  const std::string lower = vx::ascii::to_lower(extension);
  if (lower == "png") return "image/png";
  if (lower == "jpg" || lower == "jpeg") return "image/jpeg";
  if (lower == "gif") return "image/gif";
  if (lower == "webp") return "image/webp";
  return std::string(kUnknown);
}

bool is_image_media_type(std::string_view media_type) {
  return media_type == "image/png" || media_type == "image/jpeg" || media_type == "image/gif" ||
         media_type == "image/webp";
}

}  // namespace vexalune::shell
