/*
 * Registers the attachment, export and import commands and turns the store's results into replies.
 * Most handlers are given a database that is already open to them; adding an attachment does its
 * decoding first and only then asks for the database.
 */
#include "portable_commands.h"

#include "base64.h"
#include "store_command_support.h"

namespace vexalune::shell {

vx::Status seed_library(vx::Database& db, std::int64_t now) { return db.seed_if_new(now); }

// Undecodable text and oversized data are both rejected here, before the database is touched. The
// limit applies to the decoded bytes, not to the longer base64 text, where 3 bytes take 4
// characters; data of exactly the limit passes.
Reply add_attachment(AppState& state, const AddAttachmentPayload& p) {
  // Decoding and the size check come before the lock.
  vx::Result<std::vector<std::uint8_t>> bytes = vx::base64_decode(p.bytes_base64);
  if (!bytes.ok()) return reject_with(bytes.error());
  if (bytes.value().size() > kAttachmentLimit) {
    return reject_with(vx::NativeError::validation("Attachment exceeds the 10 MiB limit"));
  }
  return with_database(state, [&](vx::Database& db) {
    return reply_with(db.add_attachment(p.original_name, p.media_type, bytes.value(), p.id, now_ms()));
  });
}

void register_portable_commands(Dispatcher& d) {
  // Registered directly rather than through add_with_payload, so that add_attachment decides
  // itself when to take the database.
  d.add({"vx_add_attachment", RunsOn::MainThread, [](CommandContext& ctx) {
           AddAttachmentPayload p = ctx.payload(read_add_attachment_payload);
           return add_attachment(ctx.state<AppState>(), p);
         }});
  add_with_payload(d, "vx_get_attachment_bytes", read_id_payload,
                   [](vx::Database& db, const IdPayload& p) {
                     auto bytes = db.get_attachment_bytes(p.id);
                     if (!bytes.ok()) return reject_with(bytes.error());
                     // An attachment that does not exist resolves to null; only a failed read
                     // rejects.
                     if (!bytes.value()) return resolve_null();
                     // Encoded while the lock is still held.
                     return resolve_with(vx::dump_compact(vx::Json(vx::base64_encode(*bytes.value()))));
                   });
  add_plain(d, "vx_export_library",
            [](vx::Database& db) { return reply_with(db.export_library("0.1.0", now_ms())); });
  add_with_payload(d, "vx_import_library", read_import_payload,
                   [](vx::Database& db, const ImportPayload& p) {
                     // The options have no effect: imported records always get new ids.
                     return reply_with(db.import_library(p.library, now_ms()));
                   });
}

}  // namespace vexalune::shell
