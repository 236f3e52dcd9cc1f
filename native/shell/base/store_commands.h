#pragma once
// The store commands: `vx_initialize` and every command that runs one store
// operation under AppState's database mutex.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app_state.h"
#include "dispatcher.h"
#include "payloads.h"
#include "vx/error.h"

namespace vexalune::shell {

// The attachment limit of decoded bytes, inclusive.
inline constexpr std::size_t kAttachmentLimit = 10485760;

// Rejects with the NativeError's JSON object.
Reply reject_with(const vx::NativeError& error);

void register_store_commands(Dispatcher& dispatcher);

// The handlers, callable without the dispatcher (the benchmark uses them).
Reply initialize(AppState& state);
// Opens an existing library for the first vx_initialize, which then seeds
// and sweeps it as usual; until then every store command still finds no
// database. A failure is left for vx_initialize to meet again.
void open_ahead(AppState& state);
// The list as JSON rows, or in the compact summary columns when `columns`;
// "cancelled" once `stop` answers true, before or while it lists.
Reply list_notes(AppState& state, const QueryPayload& payload, bool columns = false,
                 const StopCheck& stop = {});
Reply save_note(AppState& state, const vx::SaveNoteInput& input);
Reply save_note_listed(AppState& state, const SaveListedPayload& payload);
Reply add_attachment(AppState& state, const AddAttachmentPayload& payload);

}  // namespace vexalune::shell
