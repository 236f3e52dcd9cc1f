#include "startup.h"

#include <malloc.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "app_menu.h"
#include "app_state.h"
#include "app_windows.h"
#include "clipboard_commands.h"
#include "close_handshake.h"
#include "command_table.h"
#include "context_menu.h"
#include "data_dir.h"
#include "file_commands.h"
#include "file_dialogs.h"
#include "file_drops.h"
#include "key_barrier.h"
#include "script_dialogs.h"
#include "session_bus.h"
#include "single_instance.h"
#include "store_commands.h"
#include "sync_runtime.h"
#include "update_dialog.h"
#include "vxupd.h"

namespace vexalune::shell {

namespace {

[[noreturn]] void fatal_stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

std::filesystem::path library_file(const std::filesystem::path& data_dir) {
  return data_dir / "vexalune.db";
}

struct ContextJob {
  std::optional<AppContext> context;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = AppContext{build_app_config(), &embedded_files()};
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
  return nullptr;
}

AppContext build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8388608);
  pthread_t thread;
  if (pthread_create(&thread, &attr, build_context, &job) != 0) {
    pthread_attr_destroy(&attr);
    fatal_stop("unable to create thread with 8MiB stack");
  }
  pthread_setname_np(thread, "app-context");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "building the application context failed\n");
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

// A later launch on this library: the main window comes forward, else
// another library window; with only note windows open, the main window
// opens again.
void bring_forward(ShellApp& app) {
  WebWindow* target = app.find_window(kMainLabel);
  if (target == nullptr) {
    std::vector<LibraryWindow> open = library_windows(app);
    if (!open.empty()) target = app.find_window(open.front().label);
  }
  if (target == nullptr) {
    target = app.main_window();
    refresh_app_menu(app);
  }
  if (target != nullptr) gtk_window_present(target->window);
}

gboolean on_loop_ready(gpointer data) {
  static_cast<ShellApp*>(data)->ensure_started();
  return G_SOURCE_REMOVE;
}

}  // namespace

RunOptions parse_run_options(int argc, char** argv) {
  RunOptions options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  return options;
}

std::string setup(ShellApp& app, const DataDirResult& data_dir, bool owns_data_dir) {
  if (!data_dir.dir) return vx::NativeError::persistence(data_dir.error).display();
  app.states().manage<AppState>(library_file(*data_dir.dir), *data_dir.dir / "attachments",
                                owns_data_dir);
  app.states().manage<SyncState>();
  // Opened while the page loads, not when the page first asks: a large
  // library takes a while to open.
  app.run_in_store_order([&app] {
    try {
      if (AppState* state = app.states().try_get<AppState>()) open_ahead(*state);
    } catch (...) {
    }
  });
  if (std::string failed = sync_runtime::start(app, *data_dir.dir); !failed.empty()) return failed;
  vxupd_start();
  return "";
}

int run(int argc, char** argv) {
  // A list reply and its rows are tens of MB: with a fixed threshold such
  // blocks are mapped apart and go back to the system when freed, where
  // glibc would raise the threshold to the largest block freed and keep the
  // next ones in its heap after the reply has gone.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // First, while the process has no other thread that reads its environment.
  settle_session_bus(std::chrono::milliseconds(1000));
  // GDK would probe GLX for its visuals when the display opens; no window of
  // this program draws with GL (see the views' acceleration policy).
  setenv("GDK_GL", "disable", 0);
  RunOptions options = parse_run_options(argc, argv);
  WindowHandlers window_handlers;
  supply_close_handlers(window_handlers);
  supply_window_handlers(window_handlers);
  supply_file_handlers(window_handlers);
  supply_clipboard_handlers(window_handlers);
  Dispatcher dispatcher = build_dispatcher(window_handlers);
  if (options.automation) {
    register_dialog_automation_commands(dispatcher);
    register_menu_automation_commands(dispatcher);
    register_window_automation_commands(dispatcher);
    register_script_dialog_automation_commands(dispatcher);
    register_close_automation_commands(dispatcher);
    register_context_menu_automation_commands(dispatcher);
  }
  AppContext context = build_context_on_thread();
  if (!gtk_init_check(&argc, &argv)) {
    fatal_stop("error while building Vexalune: cannot open the display");
  }
  // Before any window: a launch that another process answers opens nothing.
  const DataDirResult data_dir = resolve_data_dir(context.config.identity.identifier);
  SingleInstance instance(data_dir, context.config.identity.identifier);
  ShellApp app(std::move(context.config), *context.files, std::move(dispatcher),
               options.automation);
  install_key_barrier(app);
  install_close_handshake(app);
  install_app_menu(app);
  install_file_drops(app);
  install_script_dialogs(app);
  install_context_menu(app);
  install_clipboard_watch(app);
  install_update_dialog();
  if (data_dir.dir) install_window_backdrop(app, library_file(*data_dir.dir));
  if (options.automation) app.states().manage<DialogTestSeam>();
  app.create_library_window = [&app]() -> WebWindow* {
    std::string error;
    WebWindow* window = open_library_window(app, error);
    if (window != nullptr) refresh_app_menu(app);
    return window;
  };
  instance.on_handover = [&app] { bring_forward(app); };
  app.on_start = [&app, &data_dir, &instance] {
    app.main_window();
    std::string failure = setup(app, data_dir, instance.owns_data_dir());
    if (!failure.empty()) fatal_stop("error while running Vexalune: " + failure);
  };
  g_idle_add(on_loop_ready, &app);
  gtk_main();
  // In this order: the store commands still queued run and are answered;
  // then the sync thread, whose cycle takes the library lock, ends its cycle
  // without waiting for its server, writes the mirror and the shadow, shuts
  // the bridge down and is joined.
  app.finish_store_work();
  sync_runtime::stop(app);
  // The process ends as it stands, with status 0: a task thread may still
  // wait on a file dialog that can no longer answer.
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace vexalune::shell
