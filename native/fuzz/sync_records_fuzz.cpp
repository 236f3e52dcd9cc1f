// The bridge's fetch answer read and pulled into a library: any text is read
// or refused with a reason, and whatever it holds leaves a sound library.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz_check.h"
#include "local_view.h"
#include "pull.h"
#include "shadow.h"
#include "text/plain_text.h"
#include "vx/database.h"
#include "wire_fetch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexalune::sync;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Outcome<FetchResult> fetched = read_wire_fetch(text);
  if (!fetched.ok()) {
    FUZZ_REQUIRE(!fetched.error().empty());
    return 0;
  }

  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-fuzz-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  std::filesystem::remove_all(dir / "library");
  vx::Result<vx::Database> db =
      vx::Database::open(dir / "library" / "vexalune.db", dir / "library" / "attachments");
  FUZZ_REQUIRE(db.ok());
  FUZZ_REQUIRE(db->seed_if_new(1'700'000'000'000).ok());
  Shadow shadow;
  LocalCache cache;
  Outcome<Local*> local = cache.read_local(db.value(), shadow);
  FUZZ_REQUIRE(local.ok());
  SyncReport report;
  pull(db.value(), *local.value(), shadow, std::move(fetched.value()), report);

  // Every row the pull wrote reads back, with its plain text derived from it.
  vx::Result<std::vector<vx::Note>> notes = db->all_notes();
  FUZZ_REQUIRE(notes.ok());
  for (const vx::Note& n : notes.value())
    FUZZ_REQUIRE(n.plain_text == vx::derive_plain_text(n.content));
  FUZZ_REQUIRE(db->snapshot().ok());
  FUZZ_REQUIRE(db->counts().ok());
  FUZZ_REQUIRE(db->list_notes({}).ok());
  // What the shadow learnt is written and read back whole.
  Outcome<Shadow> again = Shadow::parse(shadow.to_json_text());
  FUZZ_REQUIRE(again.ok() && again.value() == shadow);
  return 0;
}
