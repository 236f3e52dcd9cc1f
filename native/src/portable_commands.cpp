#include "portable_commands.h"

#include "store_command_support.h"

namespace vexalune::shell {

vx::Status seed_library(vx::Database& db, std::int64_t now) {
  return db.seed_if_new(now);
}

void register_portable_commands(Dispatcher& d) {
  add_plain(d, "vx_export_library",
            [](vx::Database& db) { return reply_with(db.export_library("0.1.0", now_ms())); });
  add_with_payload(d, "vx_import_library", read_import_payload,
                   [](vx::Database& db, const ImportPayload& p) {
                     // The options have no effect: imported records always get new ids.
                     return reply_with(db.import_library(p.library, now_ms()));
                   });
}

}  // namespace vexalune::shell
