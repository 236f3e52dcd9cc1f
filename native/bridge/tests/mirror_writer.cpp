// The writer that the mirror kill test kills: from the batch number it is
// given, it stores batches of notes and writes each batch with one flush,
// then prints the batch number. A printed batch is on the disk.

#include "mirror_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge_store.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: vexalune_mirror_writer DIR FIRST-BATCH\n", stderr);
    return 2;
  }
  // Never destroyed: the process ends by SIGKILL.
  auto* store = new vx::bridge::BridgeStore();
  if (store->start_with(argv[1], {"http://127.0.0.1:9", "alice", "pw"}) != 0) return 1;
  const std::string padding(200, 'x');
  for (long batch = std::atol(argv[2]);; ++batch) {
    for (int i = 0; i < kMirrorKillBatch; ++i) {
      std::string id = "b" + std::to_string(batch) + "-" + std::to_string(i);
      vx::Json fields = {{"id", id}, {"title", padding}, {"updatedAt", batch}};
      if (store->upsert("Note", fields.dump()) != 0) return 1;
    }
    if (!store->flush()) {
      std::fprintf(stderr, "%s\n", store->last_error().c_str());
      return 1;
    }
    std::printf("%ld\n", batch);
    std::fflush(stdout);
  }
}
