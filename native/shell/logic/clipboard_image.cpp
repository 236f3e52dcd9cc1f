#include "clipboard_image.h"

#include <array>
#include <span>

#include "import_files.h"
#include "vx/base64.h"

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
  for (std::string_view wanted : kPreferred) {
    for (const std::string& target : targets) {
      if (bare_type(target) == wanted) return target;
    }
  }
  return std::nullopt;
}

nlohmann::ordered_json clipboard_image_json(std::string_view media_type, std::string_view bytes) {
  nlohmann::ordered_json json;
  json["mediaType"] = bare_type(media_type);
  json["byteLength"] = bytes.size();
  if (bytes.size() <= kImportFileLimit) {
    json["bytesBase64"] = vx::base64_encode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  return json;
}

}  // namespace vexalune::shell
