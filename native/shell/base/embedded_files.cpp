/*
 * Answers a request path from a table of Brotli-compressed files: resolve_file turns the path into
 * a stored key, brotli_decompress unpacks an entry's bytes, and media_type_for names their type.
 * The functions share no mutable state. Content must be decompressed before it goes to
 * media_type_for, which looks at the first bytes when the extension is unknown.
 */
#include "embedded_files.h"

#include <brotli/decode.h>

#include <array>

#include "vx/ascii.h"

namespace vexalune::shell {

namespace {

// Looks for the dot in the last path segment only: "/a.b/c" has no extension, "/a/x.min.JS" gives
// "js".
std::string lower_extension(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  return vx::ascii::to_lower(name.substr(dot + 1));
}

}  // namespace

std::string percent_decode(std::string_view text) {
  return *vx::ascii::percent_decode(text, vx::ascii::BadEscape::kKeep);
}

std::string resolve_file(const EmbeddedFileTable& files, std::string_view request_path) {
  std::string path = percent_decode(request_path);
  // Decoding has come first, so a leading "%2F" is removed as well; just one slash goes.
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) path = "index.html";
  // For "/help" the keys tried are "/help", "/help.html" and "/help/index.html"; a path matching
  // none falls to the page, even one that names a script or an image.
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    std::string key = "/" + candidate;
    if (files.count(key) != 0) return key;
  }
  if (files.count("/index.html") != 0) return "/index.html";
  return "";
}

bool is_html_path(std::string_view path) {
  std::string ext = lower_extension(path);
  return ext == "html" || ext == "htm";
}

std::string media_type_for(std::string_view path, std::string_view content) {
  static const std::array<std::pair<const char*, const char*>, 17> kTypes = {{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain"},
  }};
  std::string ext = lower_extension(path);
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  // Unknown extension: look at the first bytes.
  size_t i = 0;
  while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i]))) ++i;
  std::string_view head = content.substr(i);
  if (head.starts_with("<!DOCTYPE html") || head.starts_with("<!doctype html") ||
      head.starts_with("<html")) {
    return "text/html";
  }
  // Binary signatures must stand at byte 0, so these tests use content, not head with its leading
  // whitespace skipped.
  if (content.starts_with("\x89PNG")) return "image/png";
  if (content.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (content.starts_with("GIF8")) return "image/gif";
  if (head.starts_with("{") || head.starts_with("[")) return "application/json";
  return "application/octet-stream";
}

std::optional<std::string> brotli_decompress(const std::uint8_t* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, 65536> buffer{};
  size_t available_in = size;
  const std::uint8_t* next_in = data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each pass decodes up to 65536 bytes and appends just the part written: 100000 bytes come out
  // as 65536 and then 34464. All input is given at once, so a request for more input means
  // truncated data and ends the loop.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes left after a complete stream count as invalid data too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

}  // namespace vexalune::shell
