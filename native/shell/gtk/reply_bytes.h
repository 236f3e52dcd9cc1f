#pragma once
// A large reply's bytes on their way to the page: one sealed memfd, made off
// the GTK thread and sent to the page's web process extension in one message,
// which hands them to the bridge as an ArrayBuffer.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vexalune::shell {

// The folder of the web process extension: beside the program in a build
// tree, under the installed tree's lib/vexalune otherwise. Empty when
// neither holds it (large replies then go on the scheme alone).
std::string web_extensions_directory();

// A memfd holding `text`, sealed against any change; -1 when none can be made.
int sealed_memfd(std::string_view text);

// Whether `fd` is a memfd of some bytes that no one can change any more:
// only such a one may be mapped from another process.
bool is_sealed_memfd(int fd);

// The bytes of a sealed memfd as GBytes over a read-only mapping of its own;
// nullptr when it cannot be mapped. The fd stays the caller's.
GBytes* map_sealed_memfd(int fd);

// Sends the sealed memfd `fd` to the page of `view` as reply `id`. `done`
// runs on the GTK thread with true once the page holds the bytes, false
// when it refused them or has no extension to take them.
void send_reply_bytes(WebKitWebView* view, std::uint64_t id, int fd,
                      std::function<void(bool)> done);

}  // namespace vexalune::shell
