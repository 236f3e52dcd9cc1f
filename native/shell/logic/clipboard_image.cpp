/*
 * Picks which offered clipboard target to read and frames the bytes read into one reply. Both
 * steps normalise the media type the same way, so parameters and letter case affect neither the
 * choice nor the type the page sees.
 */
#include "clipboard_image.h"

#include <array>

#include "import_files.h"

namespace vexalune::shell {

namespace {

// Ahead of its parameters, trimmed and in lower case ("IMAGE/PNG; x=1").
std::string bare_type(std::string_view target) {
  std::string_view type = target.substr(0, target.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  std::string lower(type);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::optional<std::string> clipboard_image_target(const std::vector<std::string>& targets) {
  constexpr std::array<std::string_view, 4> kPreferred = {"image/png", "image/jpeg", "image/webp",
                                                          "image/gif"};
  // Preference is the outer loop, so the order of the offer does not matter: {"image/gif",
  // "image/png"} gives "image/png". The target is returned in its offered spelling, not the
  // normalised one.
  for (std::string_view wanted : kPreferred) {
    for (const std::string& target : targets) {
      if (bare_type(target) == wanted) return target;
    }
  }
  return std::nullopt;
}

vx::Result<std::string> clipboard_image_reply(std::string_view media_type, std::string_view bytes) {
  if (bytes.size() > kImportFileLimit) {
    return vx::NativeError::validation("File exceeds the 10 MiB limit");
  }
  const std::string type = bare_type(media_type);
  std::string reply;
  reply.reserve(type.size() + 2 + bytes.size());
  // Appended as a char, since a "\0" literal would append nothing. For "image/png" and 3 image
  // bytes the reply is 1 + 9 + 1 + 3 = 14 bytes.
  reply += '\0';
  reply += type;
  reply += '\0';
  reply += bytes;
  return reply;
}

}  // namespace vexalune::shell
