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

struct Request {
  Answer answer;
  std::string target;
};

void on_contents(GtkClipboard*, GtkSelectionData* data, gpointer user) {
  std::unique_ptr<Request> request(static_cast<Request*>(user));
  const gint length = data != nullptr ? gtk_selection_data_get_length(data) : -1;
  if (length < 0) {
    request->answer.set_value(std::nullopt);
    return;
  }
  const auto* bytes = reinterpret_cast<const char*>(gtk_selection_data_get_data(data));
  request->answer.set_value(
      ClipboardImage{request->target, std::string(bytes, static_cast<std::size_t>(length))});
}

std::optional<std::string> image_target_of(GdkAtom* atoms, gint count) {
  std::vector<std::string> targets;
  for (gint i = 0; i < count; ++i) {
    g_autofree gchar* name = gdk_atom_name(atoms[i]);
    targets.emplace_back(name);
  }
  return clipboard_image_target(targets);
}

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer user) {
  auto* request = static_cast<Request*>(user);
  const std::optional<std::string> target = image_target_of(atoms, count);
  if (!target) {
    request->answer.set_value(std::nullopt);
    delete request;
    return;
  }
  request->target = *target;
  gtk_clipboard_request_contents(clipboard, gdk_atom_intern(target->c_str(), FALSE), on_contents,
                                 request);
}

// How long the clipboard's owner may take to hand over its image.
constexpr auto kClipboardTimeout = std::chrono::seconds(10);

Reply read_clipboard_image(CommandContext& ctx) {
  auto* request = new Request;
  std::future<std::optional<ClipboardImage>> image = request->answer.get_future();
  ctx.app().run_on_main([request] {
    gtk_clipboard_request_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_targets, request);
  });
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
