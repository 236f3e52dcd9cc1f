/*
 * Runs the commands that move files between the disk and the application through native dialogs.
 * Each handler first checks its payload or whether the library can be written, then builds a
 * dialog request and blocks in run_file_dialog until there is a choice. The choice becomes an
 * error, no path, or a path, and only a path leads to reading or writing a file. The handlers are
 * given out through the window's handler table, while two automation commands fill and inspect the
 * queue that can answer dialogs in the user's place.
 */
#include "file_commands.h"

#include "dialog_purpose.h"
#include "file_dialogs.h"
#include "import_files.h"
#include "payloads.h"
#include "store_command_support.h"
#include "text_file_writer.h"
#include "vx/clock.h"

namespace vexalune::shell {

namespace {

// Gives compact JSON with non-ASCII text left as it is. Bytes that are not valid UTF-8, as a file
// name may hold, become replacement characters; the library's default error handler would throw
// instead.
std::string dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Reply reject(const vx::NativeError& error) {
  return Reply{false, error.to_json_text()};
}

FileDialogRequest open_request(const CommandContext& ctx, DialogPurpose purpose, std::string filter,
                               std::vector<std::string> extensions) {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.filter_name = std::move(filter);
  request.extensions = std::move(extensions);
  request.title = dialog_title(purpose);
  request.parent_label = ctx.window_label();
  return request;
}

using PurposeReader = std::optional<DialogPurpose> (*)(std::string_view, std::string&);

// The optional "purpose" of a payload object; `fallback` when none is named.
// A name of another dialog or of none is refused before any dialog opens.
DialogPurpose read_purpose(const nlohmann::json& payload, PurposeReader reader,
                           DialogPurpose fallback) {
  // A missing key and an explicit null both mean the fallback; any other value that is not a
  // string throws.
  auto it = payload.find("purpose");
  if (it == payload.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw ArgumentError("invalid type for `purpose`, expected a string");
  std::string error;
  // The reader decides which names this dialog accepts, and the text it leaves in error becomes
  // the message of the refusal.
  std::optional<DialogPurpose> purpose = reader(it->get<std::string>(), error);
  if (!purpose) throw ArgumentError(error);
  return *purpose;
}

// The pickers below choose what goes into the library: one that cannot
// take it says so before the user picks a file.
Reply pick_import_file(CommandContext& ctx) {
  if (std::optional<Reply> refused = refuse_if_read_only(ctx.state<AppState>())) return *refused;
  const DialogSelection choice =
      run_file_dialog(ctx.app(), open_request(ctx, DialogPurpose::InsertImage, "Images",
                                              {"png", "jpg", "jpeg", "webp", "gif"}));
  // The result has three outcomes: an error, success without a path when nothing was chosen, and
  // success with a path. The error must be ruled out first, and **path is valid only after both
  // checks.
  auto path = dialog_path(choice);
  if (!path.ok()) return reject(path.error());
  if (!path->has_value()) return resolve_null();
  auto file = read_import_file(**path);
  if (!file.ok()) return reject(file.error());
  return resolve_with(dump(to_json(*file)));
}

Reply pick_text_file(CommandContext& ctx) {
  // The payload is optional here: a call without one imports a library.
  const DialogPurpose purpose = ctx.has_payload() ? ctx.payload([](const nlohmann::json& payload) {
    if (!payload.is_object()) throw ArgumentError("invalid type, expected an object");
    return read_purpose(payload, open_text_purpose, DialogPurpose::ImportLibrary);
  })
                                                  : DialogPurpose::ImportLibrary;
  if (std::optional<Reply> refused = refuse_if_read_only(ctx.state<AppState>())) return *refused;
  const DialogSelection choice =
      run_file_dialog(ctx.app(), open_request(ctx, purpose, "JSON", {"json"}));
  auto path = dialog_path(choice);
  if (!path.ok()) return reject(path.error());
  if (!path->has_value()) return resolve_null();
  auto text = read_text_file(**path);
  if (!text.ok()) return reject(text.error());
  return resolve_with(dump(text_result_json(*text)));
}

// File > Import of a library: the file is read here and goes into the store
// record by record, never to the page; its size is checked against the free
// memory before it is read.
Reply import_library_file(CommandContext& ctx) {
  if (std::optional<Reply> refused = refuse_if_read_only(ctx.state<AppState>())) return *refused;
  const DialogSelection choice =
      run_file_dialog(ctx.app(), open_request(ctx, DialogPurpose::ImportLibrary, "JSON", {"json"}));
  auto path = dialog_path(choice);
  if (!path.ok()) return reject(path.error());
  if (!path->has_value()) return resolve_null();
  vx::Result<std::string> text = read_library_file(**path, available_memory());
  if (!text.ok()) return reject(text.error());
  // The writable database is asked for only now, so it is not held while the dialog is open or the
  // file is being read.
  return with_writable_database(ctx.state<AppState>(), [&](vx::Database& db) {
    return reply_with(db.import_library_text(*text, vx::current_time_ms()));
  });
}

// There is no read-only check, as this writes to the chosen file and not to the library. The reply
// tells the page whether a file was written: false when the dialog gave no path, true after a
// successful write, and a rejection when the path or the write failed.
Reply save_text_file(CommandContext& ctx) {
  const SaveTextPayload payload = ctx.payload(read_payload<SaveTextPayload>);
  // The same payload is read a second time for its purpose, still before the dialog opens.
  const DialogPurpose purpose = ctx.payload([](const nlohmann::json& value) {
    return read_purpose(value, save_text_purpose, DialogPurpose::ExportLibrary);
  });
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.suggested_name = payload.default_name;
  request.title = dialog_title(purpose);
  request.parent_label = ctx.window_label();
  auto path = dialog_path(run_file_dialog(ctx.app(), request));
  if (!path.ok()) return reject(path.error());
  if (!path->has_value()) return resolve_with("false");
  const vx::Status written = write_text_file(**path, payload.contents);
  if (!written.ok()) return reject(written.error());
  return resolve_with("true");
}

}  // namespace

void supply_file_handlers(WindowHandlers& handlers) {
  handlers.pick_import_file = pick_import_file;
  handlers.pick_text_file = pick_text_file;
  handlers.import_library_file = import_library_file;
  handlers.save_text_file = save_text_file;
}

void register_dialog_automation_commands(Dispatcher& dispatcher) {
  // payload: [{"path": p} | {"url": u} | {"cancel": true}, ...]
  dispatcher.add(
      {"automation_answer_dialogs", RunsOn::MainThread, [](CommandContext& ctx) {
         const nlohmann::json& answers = ctx.payload_value();
         if (!answers.is_array()) return reject_with_text("expected a list of answers");
         std::vector<DialogSelection> queued;
         // Each entry becomes one answer, in order. A string path wins over a url, and an entry
         // with neither as a string, such as {"cancel": true} or {"path": 5}, queues an empty
         // selection, the same value a dismissed dialog gives. The "cancel" key itself is not
         // looked at.
         for (const nlohmann::json& a : answers) {
           if (a.contains("path") && a["path"].is_string()) {
             queued.push_back({DialogSelection::Kind::Path, a["path"].get<std::string>()});
           } else if (a.contains("url") && a["url"].is_string()) {
             queued.push_back({DialogSelection::Kind::Url, a["url"].get<std::string>()});
           } else {
             queued.push_back({});
           }
         }
         ctx.state<DialogTestSeam>().queue(std::move(queued));
         return resolve_null();
       }});
  // Reading the requests does not clear them, so the list grows with each answered dialog.
  dispatcher.add({"automation_dialog_requests", RunsOn::MainThread, [](CommandContext& ctx) {
                    return resolve_with(dump(ctx.state<DialogTestSeam>().requests()));
                  }});
}

}  // namespace vexalune::shell
