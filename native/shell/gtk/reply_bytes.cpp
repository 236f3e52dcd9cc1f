/*
 * Turns a large text into a sealed memfd, maps such a memfd back as GBytes, and passes its
 * descriptor to the page's web process in a user message, so the bytes themselves are not copied
 * into the message. The send is asynchronous: a heap record carries the reply's number and the
 * caller's callback until the answer comes. The file also finds the folder the extension is loaded
 * from.
 */
#include "reply_bytes.h"

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "sealed_memfd.h"

namespace vexalune::shell {

namespace {

// The extension's message name, the same on both sides.
constexpr const char* kMessageName = "vexalune-reply-bytes";

// Owned by the send under way: made in send_reply_bytes, freed by on_sent.
struct Sending {
  std::uint64_t id;
  std::function<void(bool)> done;
};

void on_sent(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Sending> sending(static_cast<Sending*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) answer =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // The extension answers with the reply's number once it holds the bytes.
  GVariant* parameters = answer ? webkit_user_message_get_parameters(answer) : nullptr;
  guint64 held = 0;
  // No answer, another type or another number all count as not held.
  bool ok = parameters != nullptr && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"));
  if (ok) g_variant_get(parameters, "(t)", &held);
  sending->done(ok && held == sending->id);
}

}  // namespace

std::string web_extensions_directory() {
  g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
  if (program == nullptr) return {};
  g_autofree char* dir = g_path_get_dirname(program);
  // Both folders are relative to the program's own; the build tree is tried first.
  for (const char* folder : {VEXALUNE_WEBEXT_BUILD_DIR, VEXALUNE_WEBEXT_INSTALLED_DIR}) {
    g_autofree char* candidate = g_build_filename(dir, folder, nullptr);
    g_autofree char* module = g_build_filename(candidate, VEXALUNE_WEBEXT_MODULE, nullptr);
    if (g_file_test(module, G_FILE_TEST_IS_REGULAR)) {
      g_autofree char* canonical = g_canonicalize_filename(candidate, nullptr);
      return canonical;
    }
  }
  return {};
}

int sealed_memfd(std::string_view text) {
  return memfd::sealed("vexalune-reply", text.data(), text.size());
}

bool is_sealed_memfd(int fd) {
  return memfd::sealed_size(fd) > 0;
}

GBytes* map_sealed_memfd(int fd) {
  struct stat st {};
  // mmap refuses a length of 0, so an empty file is turned away here.
  if (fstat(fd, &st) != 0 || st.st_size <= 0) return nullptr;
  const auto size = static_cast<std::size_t>(st.st_size);
  void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  struct Mapping {
    void* data;
    std::size_t size;
  };
  // The mapping outlives the fd; the last reference to the GBytes unmaps it.
  return g_bytes_new_with_free_func(
      data, size,
      [](gpointer p) {
        std::unique_ptr<Mapping> mapping(static_cast<Mapping*>(p));
        munmap(mapping->data, mapping->size);
      },
      new Mapping{data, size});
}

void send_reply_bytes(WebKitWebView* view, std::uint64_t id, int fd,
                      std::function<void(bool)> done) {
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
  // The list keeps a duplicate, so the caller may close its fd after this call. A failure runs
  // `done` before this function returns.
  if (g_unix_fd_list_append(fds, fd, nullptr) < 0) {
    done(false);
    return;
  }
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kMessageName, g_variant_new("(t)", id), fds);
  webkit_web_view_send_message_to_page(view, message, nullptr, on_sent,
                                       new Sending{id, std::move(done)});
}

}  // namespace vexalune::shell
