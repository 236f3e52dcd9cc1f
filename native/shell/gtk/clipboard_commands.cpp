#include "clipboard_commands.h"

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "clipboard_image.h"

namespace vexalune::shell {

namespace {

struct ClipboardImage {
  std::string target;
  std::string bytes;
};

using Answer = std::promise<std::optional<ClipboardImage>>;

// One read of the clipboard's image, on a window of its own: GTK runs one
// retrieval at a time per window, and the web view reads the clipboard
// through GtkClipboard's shared window for its own paste meanwhile, so a
// read there could be handed the web view's answer, or none.
struct Request {
  Answer answer;
  GtkWidget* window = nullptr;
  std::string target;
};

void finish(Request* request, std::optional<ClipboardImage> image) {
  request->answer.set_value(std::move(image));
  gtk_widget_destroy(request->window);
  delete request;
}

std::optional<std::string> image_target_of(GdkAtom* atoms, gint count) {
  std::vector<std::string> targets;
  for (gint i = 0; i < count; ++i) {
    g_autofree gchar* name = gdk_atom_name(atoms[i]);
    targets.emplace_back(name);
  }
  return clipboard_image_target(targets);
}

bool convert(Request* request, const char* target) {
  return gtk_selection_convert(request->window, GDK_SELECTION_CLIPBOARD,
                               gdk_atom_intern(target, FALSE), GDK_CURRENT_TIME);
}

void on_received(GtkWidget*, GtkSelectionData* data, guint, gpointer user) {
  auto* request = static_cast<Request*>(user);
  if (request->target.empty()) {
    GdkAtom* atoms = nullptr;
    gint count = 0;
    std::optional<std::string> target;
    if (data != nullptr && gtk_selection_data_get_targets(data, &atoms, &count)) {
      target = image_target_of(atoms, count);
      g_free(atoms);
    }
    if (!target) {
      finish(request, std::nullopt);
      return;
    }
    request->target = *target;
    // Asked once this answer's retrieval has ended.
    g_idle_add_once(
        [](gpointer user) {
          auto* request = static_cast<Request*>(user);
          if (!convert(request, request->target.c_str())) finish(request, std::nullopt);
        },
        request);
    return;
  }
  const gint length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  if (length < 0) {
    finish(request, std::nullopt);
    return;
  }
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  finish(request,
         ClipboardImage{request->target, std::string(bytes, static_cast<std::size_t>(length))});
}

void start_reading(Request* request) {
  request->window = gtk_invisible_new();
  gtk_widget_realize(request->window);
  g_signal_connect(request->window, "selection-received", G_CALLBACK(on_received), request);
  if (!convert(request, "TARGETS")) finish(request, std::nullopt);
}

// How long the clipboard's owner may take to hand over its image.
constexpr auto kClipboardTimeout = std::chrono::seconds(10);

Reply read_clipboard_image(CommandContext& ctx) {
  auto* request = new Request;
  std::future<std::optional<ClipboardImage>> image = request->answer.get_future();
  ctx.app().run_on_main([request] { start_reading(request); });
  if (image.wait_for(kClipboardTimeout) != std::future_status::ready) {
    return reject_with_text("Could not read the clipboard: its owner did not answer");
  }
  const std::optional<ClipboardImage> found = image.get();
  if (!found) return resolve_null();
  // As bytes: a picture of megabytes is never turned into text on its way.
  vx::Result<std::string> reply = clipboard_image_reply(found->target, found->bytes);
  if (!reply.ok()) return Reply{false, reply.error().to_json_text()};
  return resolve_with_bytes(std::move(reply).value());
}

constexpr std::string_view kImageOfferedEvent = "vexalune:clipboard-image-offered";

// Whether the clipboard offers an image that notes accept, as of its last
// change of owner: a paste has to tell at once, before it asks for the image.
std::atomic<bool> image_offered{false};

void on_offered_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
  const bool offered = image_target_of(atoms, count).has_value();
  image_offered = offered;
  static_cast<ShellApp*>(data)->emit_all(kImageOfferedEvent, offered ? "true" : "false");
}

void on_owner_change(GtkClipboard* clipboard, GdkEvent*, gpointer data) {
  gtk_clipboard_request_targets(clipboard, on_offered_targets, data);
}

}  // namespace

void supply_clipboard_handlers(WindowHandlers& handlers) {
  handlers.read_clipboard_image = read_clipboard_image;
  handlers.clipboard_image_offered = [](CommandContext&) {
    return resolve_with(image_offered ? "true" : "false");
  };
}

void install_clipboard_watch(ShellApp& app) {
  // Without word of its changes the answer would go stale: pastes then keep
  // to what the page is given.
  if (!gdk_display_supports_selection_notification(gdk_display_get_default())) return;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  g_signal_connect(clipboard, "owner-change", G_CALLBACK(on_owner_change), &app);
  gtk_clipboard_request_targets(clipboard, on_offered_targets, &app);
}

}  // namespace vexalune::shell
