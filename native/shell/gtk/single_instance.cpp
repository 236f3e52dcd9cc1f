/*
 * Construction claims the library in two stages: it first tries to pass the launch to a running
 * instance over the session bus, then takes the lock on the data directory. Either stage can end
 * the process inside the constructor, so later code runs only in a process that goes on, with or
 * without the lock, which owns_data_dir() tells. Later activations arrive through the signal and
 * reach on_handover.
 */
#include "single_instance.h"

#include <cstdio>
#include <cstdlib>

namespace vexalune::shell {

namespace {

[[noreturn]] void end_process(int status) {
  // _Exit flushes no stdio buffers and runs no destructors, so output still buffered would be lost
  // without this.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

SingleInstance::SingleInstance(const DataDirResult& data_dir, const std::string& app_id) {
  if (!data_dir.dir) return;
  if (!data_dir.from_environment && g_application_id_is_valid(app_id.c_str())) {
    g_autoptr(GtkApplication) app =
        gtk_application_new(app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    // Without a session bus this registers nothing and the lock alone decides.
    if (g_application_register(G_APPLICATION(app), nullptr, &error)) {
      if (g_application_get_is_remote(G_APPLICATION(app))) {
        g_application_activate(G_APPLICATION(app));
        if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app))) {
          // The activation is only queued on the connection; ending the process before it is
          // written would lose the handover.
          g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        end_process(0);
      }
      app_.reset(static_cast<GtkApplication*>(g_steal_pointer(&app)));
      g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
    } else {
      g_clear_error(&error);
    }
  }
  lock_.emplace(DataDirLock::acquire(*data_dir.dir));
  switch (lock_->outcome()) {
    case DataDirLock::Outcome::Owned:
      break;
    case DataDirLock::Outcome::HeldElsewhere:
      std::fprintf(stderr, "%s\n", already_running_text(*data_dir.dir).c_str());
      end_process(1);
    case DataDirLock::Outcome::Failed:
      // The library's own open reports what is wrong with the directory.
      std::fprintf(stderr, "Could not lock the data directory: %s\n", lock_->error().c_str());
      break;
  }
}

bool SingleInstance::owns_data_dir() const {
  return lock_ && lock_->outcome() == DataDirLock::Outcome::Owned;
}

void SingleInstance::on_activate(GApplication*, gpointer self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->on_handover) instance->on_handover();
}

}  // namespace vexalune::shell
