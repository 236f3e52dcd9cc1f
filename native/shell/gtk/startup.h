#pragma once
// The native process from its entry point to the running event loop.

#include <string>

#include "app_config.h"
#include "dispatcher.h"
#include "embedded_files.h"
#include "shell_app.h"

namespace vexalune::shell {

// Command-line flags the process understands.
struct RunOptions {
  // Lets WebKitWebDriver drive the application.
  bool automation = false;
};

RunOptions parse_run_options(int argc, char** argv);

// The application context: the configuration and the embedded files.
struct AppContext {
  AppConfig config;
  const EmbeddedFileTable* files = nullptr;
};

// Resolves the data directory, registers AppState and SyncState, starts the
// sync thread and the updater. Returns the failure's display text, or ""
// on success.
std::string setup(ShellApp& app);

// Assembles the shell, builds the context on an 8 MiB thread, builds the
// application and runs the event loop. Ends the process with status 0 when
// the loop ends; start-up failures end it with status 101.
int run(int argc, char** argv);

}  // namespace vexalune::shell
