#pragma once
// What the mirror kill test and its writer agree on.

// Notes per batch: the writer flushes once per batch.
inline constexpr int kMirrorKillBatch = 7;
