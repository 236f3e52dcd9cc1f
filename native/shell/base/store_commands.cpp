#include "store_commands.h"

#include "store_command_support.h"
#include "summary_columns.h"
#include "vexalune_version.h"
#include "vx/base64.h"
#include "vx/clock.h"

namespace vexalune::shell {

Reply reject_with(const vx::NativeError& error) {
  return Reply{false, error.to_json_text()};
}

Reply initialize(AppState& state) {
  std::unique_lock lock = state.lock_library();
  if (state.poisoned) return reject_with(vx::NativeError::persistence("lock poisoned"));
  if (!state.db) {
    try {
      vx::Result<vx::Database> opened =
          state.opened_ahead ? vx::Result<vx::Database>(std::move(*state.opened_ahead))
                             : vx::Database::open(state.db_path, state.attachments_dir);
      state.opened_ahead.reset();
      if (!opened.ok()) return reject_with(opened.error());
      vx::Status seeded = opened.value().seed_if_new(vx::current_time_ms());
      // A failed seed drops the opened connection: the slot stays empty.
      if (!seeded.ok()) return reject_with(seeded.error());
      // A leftover file does no harm, so a sweep that fails is no reason to
      // keep the library closed.
      if (state.owns_data_dir && !opened.value().read_only()) {
        (void)opened.value().sweep_temporary_files();
      }
      state.db.emplace(std::move(opened).value());
    } catch (...) {
      state.poisoned = true;
      throw;
    }
  }
  return resolve_with(vx::dump_compact(vx::Json(state.db->describe_location())));
}

void open_ahead(AppState& state) {
  std::unique_lock lock = state.lock_library();
  if (state.poisoned || state.db || state.opened_ahead) return;
  // A new library is quick to make, and made only by vx_initialize.
  std::error_code missing;
  if (!std::filesystem::exists(state.db_path, missing)) return;
  vx::Result<vx::Database> opened = vx::Database::open(state.db_path, state.attachments_dir);
  if (opened.ok()) state.opened_ahead.emplace(std::move(opened).value());
}

Reply list_notes(AppState& state, const QueryPayload& payload, bool columns,
                 const StopCheck& stop) {
  // One stopped while it waited takes no turn of the library.
  if (stop && stop()) return reject_with(vx::NativeError::cancelled("The listing was stopped"));
  return with_database(state, [&](vx::Database& db) {
    vx::Result<std::vector<vx::NoteSummary>> rows = db.list_notes(payload.query, stop);
    if (!rows.ok() || !columns) return reply_with(std::move(rows));
    auto listed = std::make_shared<const std::vector<vx::NoteSummary>>(std::move(rows).value());
    Reply reply = resolve_with_bytes(summary_columns_bytes(*listed));
    reply.release_after = std::move(listed);
    return reply;
  });
}

// Asked for beside the payload, an attachment's bytes come as they are,
// after a zero byte: a picture of megabytes is never turned into text on
// its way to the page. Otherwise they come as base64 text.
constexpr std::string_view kAttachmentBytesReply = "bytes";

Reply attachment_bytes(AppState& state, const IdPayload& payload, bool raw) {
  return with_database(state, [&](vx::Database& db) {
    auto bytes = db.get_attachment_bytes(payload.id);
    if (!bytes.ok()) return reject_with(bytes.error());
    if (!bytes.value()) return resolve_null();
    const std::vector<uint8_t>& data = *bytes.value();
    if (raw) {
      std::string reply(1, '\0');
      reply.append(reinterpret_cast<const char*>(data.data()), data.size());
      return resolve_with_bytes(std::move(reply));
    }
    // Encoded while the lock is still held.
    return resolve_with(vx::dump_compact(vx::Json(vx::base64_encode(data))));
  });
}

Reply save_note(AppState& state, const vx::SaveNoteInput& input) {
  return with_writable_database(state, [&](vx::Database& db) {
    return reply_with(db.save_note(input, vx::current_time_ms()));
  });
}

Reply save_note_listed(AppState& state, const SaveListedPayload& p) {
  return with_writable_database(state, [&](vx::Database& db) {
    // Under the one library lock: no other write comes between the counts.
    const int64_t before = db.change_count();
    vx::Result<vx::SaveReceipt> receipt = db.save_note(p.input, vx::current_time_ms());
    if (!receipt.ok()) return reject_with(receipt.error());
    const int64_t after = db.change_count();
    // The save is committed: a row that cannot be read back only leaves the
    // window without it ("summary" null), never a save reported as failed.
    vx::Result<std::optional<vx::ListedNote>> listed = db.listed_note(p.input.note_id, p.queries);
    const vx::ListedNote* row = listed.ok() && listed.value() ? &*listed.value() : nullptr;
    std::string text = "{\"receipt\":" + vx::to_json_text(receipt.value()) +
                       ",\"countBefore\":" + std::to_string(before) +
                       ",\"countAfter\":" + std::to_string(after) + ",\"summary\":";
    if (!row) return resolve_with(text + "null,\"listedIn\":null}");
    text += vx::to_json_text(row->summary);
    text += ",\"listedIn\":[";
    for (std::size_t i = 0; i < row->listed_in.size(); ++i) {
      if (i > 0) text += ',';
      text += row->listed_in[i] ? "true" : "false";
    }
    text += "]}";
    return resolve_with(std::move(text));
  });
}

Reply add_attachment(AppState& state, const AddAttachmentPayload& p) {
  // Decoding and the size check come before the lock.
  vx::Base64Decode decoded = vx::base64_decode(p.bytes_base64);
  if (auto* fault = std::get_if<vx::Base64Error>(&decoded)) {
    return reject_with(vx::NativeError::validation("Invalid base64: " + fault->reason()));
  }
  const auto& bytes = std::get<std::vector<std::uint8_t>>(decoded);
  if (bytes.size() > kAttachmentLimit) {
    return reject_with(vx::NativeError::validation("Attachment exceeds the 10 MiB limit"));
  }
  return with_writable_database(state, [&](vx::Database& db) {
    return reply_with(
        db.add_attachment(p.original_name, p.media_type, bytes, p.id, vx::current_time_ms()));
  });
}

namespace {

std::string with_missing_files(std::string library, const std::vector<vx::Attachment>& missing) {
  if (missing.empty()) return library;
  // One more key after the document's own, so that the interface can tell
  // the user; it is not part of the file the interface writes.
  vx::OrderedJson files = vx::OrderedJson::array();
  for (const vx::Attachment& a : missing) {
    vx::OrderedJson file = vx::OrderedJson::object();
    file["id"] = a.id;
    file["originalName"] = a.original_name;
    files.push_back(std::move(file));
  }
  library.pop_back();
  library += ",\"missingAttachmentFiles\":";
  library += vx::dump_compact(files);
  library += '}';
  return library;
}

Reply import_library(CommandContext& ctx) {
  const vx::Json& payload = ctx.payload_value();
  // A library sent as message text is read straight from that text, before
  // the lock; everything else, refusals included, goes through the parsed
  // payload so that each refusal keeps its one text.
  if (const std::string* text = ctx.request_text()) {
    if (std::optional<ImportPayloadText> p = locate_import_payload(*text, payload)) {
      vx::ReadResult<vx::DeferredPortableLibrary> library =
          vx::read_portable_library_deferred(p->library);
      if (library.ok()) {
        // The options have no effect: imported records always get new ids.
        return with_writable_database(ctx.state<AppState>(), [&](vx::Database& db) {
          return reply_with(db.import_library(std::move(library).value(), vx::current_time_ms()));
        });
      }
    }
  }
  ImportPayload p = ctx.payload(read_payload<ImportPayload>);
  return with_writable_database(ctx.state<AppState>(), [&](vx::Database& db) {
    return reply_with(db.import_library(std::move(p.library), vx::current_time_ms()));
  });
}

}  // namespace

void register_store_commands(Dispatcher& d) {
  d.add({"vx_initialize", RunsOn::StoreWorker,
         [](CommandContext& ctx) { return initialize(ctx.state<AppState>()); }});
  add_plain(d, "vx_list_folders", [](vx::Database& db) { return reply_with(db.list_folders()); });
  add_write(d, "vx_create_folder", read_payload<CreateFolderPayload>,
            [](vx::Database& db, const CreateFolderPayload& p) {
              return reply_with(db.create_folder(p.name, p.parent_id, vx::current_time_ms()));
            });
  add_write(d, "vx_rename_folder", read_payload<RenameFolderPayload>,
            [](vx::Database& db, const RenameFolderPayload& p) {
              return reply_with(db.rename_folder(p.id, p.name, vx::current_time_ms()));
            });
  add_write(
      d, "vx_move_folder", read_payload<MoveFolderPayload>,
      [](vx::Database& db, const MoveFolderPayload& p) {
        return reply_with(db.move_folder(p.folder_id, p.parent_id, p.index, vx::current_time_ms()));
      });
  add_write(d, "vx_reorder_folder", read_payload<ReorderFolderPayload>,
            [](vx::Database& db, const ReorderFolderPayload& p) {
              return reply_with(db.reorder_folder(p.folder_id, p.index));
            });
  add_write(
      d, "vx_delete_folder", read_payload<IdPayload>,
      [](vx::Database& db, const IdPayload& p) { return reply_with(db.delete_folder(p.id)); });
  // A listing sent in a lane stops once the same window cancels that lane.
  d.add({"vx_list_notes", RunsOn::StoreWorker,
         [](CommandContext& ctx) {
           QueryPayload p = ctx.payload(read_payload<QueryPayload>);
           return list_notes(ctx.state<AppState>(), p, ctx.reply_form() == kSummaryColumnsReply,
                             ctx.stop_check());
         },
         [](const CommandContext& ctx) -> StopCheck {
           std::string_view lane = ctx.text_argument("lane");
           if (lane.empty()) return {};
           ListingCancels::Flag flag =
               ctx.state<AppState>().listing_cancels.admit(ctx.window_label(), lane);
           return [flag] { return flag->load(); };
         }});
  // On the GTK thread, ahead of the store commands queued before it.
  d.add({"vx_cancel_listings", RunsOn::MainThread, [](CommandContext& ctx) {
           LanePayload p = ctx.payload(read_payload<LanePayload>);
           if (p.lane.empty()) {
             return reject_with(vx::NativeError::validation("The lane of a cancel is empty"));
           }
           ctx.state<AppState>().listing_cancels.cancel(ctx.window_label(), p.lane);
           return resolve_null();
         }});
  add_with_payload(d, "vx_get_note", read_payload<IdPayload>,
                   [](vx::Database& db, const IdPayload& p) {
                     vx::Result<std::optional<vx::Note>> note = db.get_note(p.id);
                     if (!note.ok()) return reject_with(note.error());
                     if (!note.value()) return resolve_null();
                     return resolve_with(vx::to_json_text(*note.value()));
                   });
  d.add({"vx_create_note", RunsOn::StoreWorker, [](CommandContext& ctx) {
           CreateNotePayload p = ctx.payload(read_payload<CreateNotePayload>);
           // Defaults come before the lock.
           std::string title = p.title.value_or("");
           vx::Json content = p.content ? std::move(*p.content) : vx::empty_document();
           return with_writable_database(ctx.state<AppState>(), [&](vx::Database& db) {
             return reply_with(db.create_note(p.folder_id, title, content, vx::current_time_ms()));
           });
         }});
  d.add({"vx_save_note", RunsOn::StoreWorker, [](CommandContext& ctx) {
           vx::SaveNoteInput input = ctx.payload(read_save_note_payload);
           return save_note(ctx.state<AppState>(), input);
         }});
  // The save of a window that holds lists: the receipt with the change
  // counts around its commit and the note's row, so that the window brings
  // its held lists along without reading anything else.
  d.add({"vx_save_note_listed", RunsOn::StoreWorker, [](CommandContext& ctx) {
           SaveListedPayload p = ctx.payload(read_payload<SaveListedPayload>);
           return save_note_listed(ctx.state<AppState>(), p);
         }});
  add_write(d, "vx_duplicate_note", read_payload<IdPayload>,
            [](vx::Database& db, const IdPayload& p) {
              return reply_with(db.duplicate_note(p.id, vx::current_time_ms()));
            });
  add_write(d, "vx_move_note", read_payload<MoveNotePayload>,
            [](vx::Database& db, const MoveNotePayload& p) {
              return reply_with(db.move_note(p.note_id, p.folder_id, vx::current_time_ms()));
            });
  add_write(d, "vx_set_archived", read_payload<ArchivePayload>,
            [](vx::Database& db, const ArchivePayload& p) {
              return reply_with(db.set_archived(p.note_id, p.archived, vx::current_time_ms()));
            });
  add_write(d, "vx_set_trashed", read_payload<TrashPayload>,
            [](vx::Database& db, const TrashPayload& p) {
              return reply_with(db.set_trashed(p.note_id, p.trashed, vx::current_time_ms()));
            });
  add_plain(d, "vx_counts", [](vx::Database& db) { return reply_with(db.counts()); });
  // Unchanged while nothing was written, by any window or by sync: a window
  // may reuse the lists it holds.
  add_plain(d, "vx_change_count",
            [](vx::Database& db) { return resolve_with(std::to_string(db.change_count())); });
  // The notes written since a count a window read, as they are now: the
  // window updates the lists it holds at that count with them instead of
  // listing the library again. "notes" is null when the store cannot tell.
  add_with_payload(
      d, "vx_notes_since", read_payload<CountPayload>, [](vx::Database& db, const CountPayload& p) {
        vx::Result<vx::NotesSince> since = db.notes_written_since(p.count);
        if (!since.ok()) return reject_with(since.error());
        const vx::NotesSince& v = since.value();
        std::string text = "{\"count\":" + std::to_string(v.count) +
                           ",\"folders\":" + (v.folders ? "true" : "false") +
                           ",\"notes\":" + (v.notes ? vx::to_json_text(*v.notes) : "null") + "}";
        return resolve_with(std::move(text));
      });
  d.add({"vx_add_attachment", RunsOn::StoreWorker, [](CommandContext& ctx) {
           AddAttachmentPayload p = ctx.payload(read_payload<AddAttachmentPayload>);
           return add_attachment(ctx.state<AppState>(), p);
         }});
  d.add({"vx_get_attachment_bytes", RunsOn::StoreWorker, [](CommandContext& ctx) {
           IdPayload p = ctx.payload(read_payload<IdPayload>);
           return attachment_bytes(ctx.state<AppState>(), p,
                                   ctx.reply_form() == kAttachmentBytesReply);
         }});
  add_write(d, "vx_link_attachment", read_payload<LinkAttachmentPayload>,
            [](vx::Database& db, const LinkAttachmentPayload& p) {
              return reply_with(db.link_attachment(p.note_id, p.attachment_id));
            });
  add_plain(d, "vx_get_preferences", [](vx::Database& db) {
    auto prefs = db.get_preferences();
    if (!prefs.ok()) return reject_with(prefs.error());
    if (!prefs.value()) return resolve_null();
    return resolve_with(vx::dump_compact(*prefs.value()));
  });
  add_write(d, "vx_save_preferences", read_payload<PrefsPayload>,
            [](vx::Database& db, const PrefsPayload& p) {
              return reply_with(db.save_preferences(p.prefs));
            });
  add_plain(d, "vx_export_library", [](vx::Database& db) {
    // Written straight from the rows: no parsed copy of every note.
    std::vector<vx::Attachment> unreadable;
    vx::Result<std::string> text =
        db.export_library_json(vexalune::kVersion, vx::current_time_ms(), &unreadable);
    if (!text.ok()) return reject_with(text.error());
    return resolve_with(with_missing_files(std::move(text).value(), unreadable));
  });
  d.add({"vx_import_library", RunsOn::StoreWorker, import_library});
  add_plain(d, "vx_snapshot", [](vx::Database& db) { return reply_with(db.snapshot()); });
  // Whether edits can be saved at all: the interface says so before the
  // user types.
  add_plain(d, "vx_library_access", [](vx::Database& db) {
    vx::OrderedJson access = vx::OrderedJson::object();
    access["readOnly"] = db.read_only().has_value();
    if (db.read_only()) access["reason"] = *db.read_only();
    return resolve_with(vx::dump_compact(access));
  });
  add_plain(d, "vx_describe_location", [](vx::Database& db) {
    return resolve_with(vx::dump_compact(vx::Json(db.describe_location())));
  });
}

}  // namespace vexalune::shell
