// The web process's side of large replies and calls. The shell sends a
// reply's JSON text to a page as one sealed memfd; this keeps it mapped until
// the page's bridge takes it, then hands it over as one ArrayBuffer and
// unmaps it. The other way, the bridge gives a large call's text to this,
// which sends it to the shell as one sealed memfd under a number, so that the
// shell's GTK thread never turns it into UTF-8. Only a main frame of the
// shell's own origin gets the functions or the bytes.

#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>

#include "sealed_memfd.h"

namespace {

constexpr const char* kMessageName = "vexalune-reply-bytes";
constexpr const char* kTakeFunction = "__vexaluneReplyBytes";
constexpr const char* kCallMessageName = "vexalune-call-bytes";
constexpr const char* kSendFunction = "__vexaluneSendCall";
constexpr std::string_view kOrigin = "vexalune://localhost/";

WebKitWebExtension* the_extension = nullptr;

struct Mapping {
  void* data = nullptr;
  std::size_t size = 0;
};

void unmap(gpointer data) {
  auto* mapping = static_cast<Mapping*>(data);
  if (mapping->data != nullptr) munmap(mapping->data, mapping->size);
  delete mapping;
}

// Replies waiting for their page's bridge, by page id and reply number.
std::map<std::uint64_t, std::map<std::uint64_t, Mapping*>>& waiting() {
  static std::map<std::uint64_t, std::map<std::uint64_t, Mapping*>> replies;
  return replies;
}

void drop_page(std::uint64_t page_id) {
  auto it = waiting().find(page_id);
  if (it == waiting().end()) return;
  for (auto& [id, mapping] : it->second) unmap(mapping);
  waiting().erase(it);
}

bool ours(const char* uri) {
  return uri != nullptr && std::string_view(uri).starts_with(kOrigin);
}

// Maps the sealed memfd, which neither side can change any more.
Mapping* map_reply(int fd) {
  const std::size_t size = vexalune::memfd::sealed_size(fd);
  if (size == 0) return nullptr;
  auto* mapping = new Mapping;
  mapping->size = size;
  void* data = mmap(nullptr, mapping->size, PROT_READ, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    delete mapping;
    return nullptr;
  }
  mapping->data = data;
  return mapping;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), kMessageName) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  Mapping* mapping = nullptr;
  guint64 id = 0;
  if (ours(webkit_web_page_get_uri(page)) && parameters != nullptr &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)")) && fds != nullptr &&
      g_unix_fd_list_get_length(fds) == 1) {
    g_variant_get(parameters, "(t)", &id);
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd >= 0) {
      mapping = map_reply(fd);
      close(fd);
    }
  }
  // The shell reads an answer without parameters as refused and falls back.
  auto& replies = waiting()[webkit_web_page_get_id(page)];
  if (mapping == nullptr || replies.count(id) != 0) {
    if (mapping != nullptr) unmap(mapping);
    webkit_user_message_send_reply(message, webkit_user_message_new(kMessageName, nullptr));
    return TRUE;
  }
  replies.emplace(id, mapping);
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(kMessageName, g_variant_new("(t)", id)));
  return TRUE;
}

// The page's take: the reply's bytes once, then undefined.
JSCValue* take_reply(double number, gpointer page_id_data) {
  JSCContext* context = jsc_context_get_current();
  auto page = waiting().find(*static_cast<std::uint64_t*>(page_id_data));
  const bool whole = number >= 0 && number < 9007199254740992.0 &&
                     number == static_cast<double>(static_cast<std::uint64_t>(number));
  if (page == waiting().end() || !whole) return jsc_value_new_undefined(context);
  auto it = page->second.find(static_cast<std::uint64_t>(number));
  if (it == page->second.end()) return jsc_value_new_undefined(context);
  Mapping* mapping = it->second;
  page->second.erase(it);
  // One copy into memory of the page's own heap: this process may not give
  // the page a buffer over memory it did not allocate (JavaScriptCore's
  // Gigacage ends it).
  g_autoptr(JSCValue) array =
      jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, mapping->size);
  gsize length = 0;
  auto* data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array, &length));
  if (data == nullptr || length != mapping->size) {
    unmap(mapping);
    return jsc_value_new_undefined(context);
  }
  std::memcpy(data, mapping->data, mapping->size);
  unmap(mapping);
  return jsc_value_typed_array_get_buffer(array);
}

// The page's send: the call's text goes to the shell as UTF-8 bytes under
// the number returned; undefined when they cannot go (the bridge then posts
// the text itself). Numbers rise for as long as the process lives, in the
// order the bytes are sent.
JSCValue* send_call(const char* text, gpointer page_id_data) {
  static std::uint64_t last_call = 0;
  JSCContext* context = jsc_context_get_current();
  WebKitWebPage* page =
      webkit_web_extension_get_page(the_extension, *static_cast<std::uint64_t*>(page_id_data));
  int fd = -1;
  if (text != nullptr && page != nullptr && ours(webkit_web_page_get_uri(page))) {
    fd = vexalune::memfd::sealed("vexalune-call", text, std::strlen(text));
  }
  if (fd < 0) return jsc_value_new_undefined(context);
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new();
  const bool appended = g_unix_fd_list_append(fds, fd, nullptr) >= 0;
  close(fd);
  if (!appended) return jsc_value_new_undefined(context);
  const std::uint64_t id = ++last_call;
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      kCallMessageName, g_variant_new("(t)", static_cast<guint64>(id)), fds);
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
  return jsc_value_new_number(context, static_cast<double>(id));
}

void define_function(JSCContext* context, const char* name, GCallback callback,
                     std::uint64_t page_id, GType parameter) {
  g_autoptr(JSCValue) function = jsc_value_new_function(
      context, name, callback, new std::uint64_t(page_id),
      [](gpointer p) { delete static_cast<std::uint64_t*>(p); }, JSC_TYPE_VALUE, 1, parameter);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  // Configurable, so that the bridge can take it off the window for itself.
  jsc_value_object_define_property_data(global, name, JSC_VALUE_PROPERTY_CONFIGURABLE, function);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  // A new document: what the old one never took goes.
  const std::uint64_t page_id = webkit_web_page_get_id(page);
  drop_page(page_id);
  if (!ours(webkit_frame_get_uri(frame))) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  define_function(context, kTakeFunction, G_CALLBACK(take_reply), page_id, G_TYPE_DOUBLE);
  define_function(context, kSendFunction, G_CALLBACK(send_call), page_id, G_TYPE_STRING);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  g_object_weak_ref(
      G_OBJECT(page),
      [](gpointer id, GObject*) {
        drop_page(*static_cast<std::uint64_t*>(id));
        delete static_cast<std::uint64_t*>(id);
      },
      new std::uint64_t(webkit_web_page_get_id(page)));
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}
