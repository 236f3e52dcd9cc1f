#include "clipboard_commands.h"

#include <gtk/gtk.h>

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

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer user) {
  auto* request = static_cast<Request*>(user);
  std::vector<std::string> targets;
  for (gint i = 0; i < count; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    targets.emplace_back(name);
    g_free(name);
  }
  const std::optional<std::string> target = clipboard_image_target(targets);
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
  return resolve_with(clipboard_image_json(found->target, found->bytes)
                          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

void register_clipboard_commands(Dispatcher& dispatcher) {
  // The wait for the clipboard's owner runs off the main thread.
  dispatcher.add({"vx_read_clipboard_image", RunsOn::TaskRuntime, read_clipboard_image});
}

}  // namespace vexalune::shell
