#pragma once
// One process per library. Every process locks its data directory before it
// opens the library. On the default data directory, with a session bus, the
// application is also a unique GtkApplication named by the bundle
// identifier: a later launch from the desktop hands over to the running
// process instead of opening the library a second time.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "data_dir.h"
#include "data_dir_lock.h"
#include "gobject_ptr.h"

namespace vexalune::shell {

class SingleInstance {
 public:
  // Claims the data directory for this process, or ends the process: with
  // status 0 once the launch is handed to the running instance, with status
  // 1 and the "already running" text when another process owns the
  // directory. A directory that could not be resolved is left to setup,
  // which reports it.
  SingleInstance(const DataDirResult& data_dir, const std::string& app_id);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process holds the data directory's lock.
  bool owns_data_dir() const;
  // Run on the main thread whenever a later launch hands over.
  std::function<void()> on_handover;

 private:
  static void on_activate(GApplication*, gpointer self);

  std::optional<DataDirLock> lock_;
  // Declared after the lock so that it goes first.
  GObjectPtr<GtkApplication> app_;
};

}  // namespace vexalune::shell
