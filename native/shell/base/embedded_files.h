#pragma once
// The interface files built into the executable: Brotli-compressed bytes
// under their paths ("/index.html", "/assets/..."), the lookup with its
// fallback to the page, and the media types they are served with.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vexalune::shell {

struct StoredFile {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

using EmbeddedFileTable = std::map<std::string, StoredFile, std::less<>>;

// The files packed into this program at build time.
const EmbeddedFileTable& embedded_files();

// Decodes "%XX" escapes; a malformed escape is kept as it stands.
std::string percent_decode(std::string_view text);

// The stored path that a request path is answered with: the decoded path
// without its leading "/" (empty means "index.html"), tried as it is, with
// ".html", with "/index.html", and at last the page "index.html" itself.
// Empty only when the table holds no page at all.
std::string resolve_file(const EmbeddedFileTable& files, std::string_view request_path);

// Media type from the extension, then from the content.
std::string media_type_for(std::string_view path, std::string_view content);

bool is_html_path(std::string_view path);

// Brotli-decompresses stored bytes; none when they are not valid Brotli data.
std::optional<std::string> brotli_decompress(const std::uint8_t* data, std::size_t size);

}  // namespace vexalune::shell
