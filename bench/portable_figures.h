#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "vx/database.h"

// Adds a few hundred attachments of 50-500 KB to the bench library, then
// times the export and the import of the whole library, each in a process of
// its own so that its peak memory is its own. `bare_read` times the bare SQLite
// read of the same rows; `self` is the path of the running benchmark, beside
// which the step program lies.
vx::OrderedJson portable_figures(vx::Database& db, const std::vector<std::string>& note_ids,
                                 const std::filesystem::path& dir,
                                 const std::function<double()>& bare_read,
                                 const std::filesystem::path& self);
