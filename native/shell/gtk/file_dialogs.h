#pragma once
// Native open and save dialogs for the file commands. A dialog is shown on
// the main thread; the worker that asked for it waits until it closes.

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app_handle.h"
#include "dialog_path.h"

namespace vexalune::shell {

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string filter_name;              // empty: no filter
  std::vector<std::string> extensions;  // of the filter, without dots
  std::string suggested_name;           // save dialogs only
  std::string title;                    // what the dialog is for
  std::string parent_label;             // the window that asked: modal to it
};

// {"kind":"open"|"save","filter":name|null,"extensions":[...],"suggestedName":...,
//  "title":...,"parent":label}
nlohmann::ordered_json to_json(const FileDialogRequest& request);

// Automation only: answers dialogs from a queue instead of showing them, and
// records what each dialog would have shown. Registered as managed state
// only when the application runs for automation.
class DialogTestSeam {
 public:
  void queue(std::vector<DialogSelection> answers);
  // The next queued answer, recording the request; false when none is queued.
  bool answer(const FileDialogRequest& request, DialogSelection& selection);
  nlohmann::ordered_json requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<DialogSelection> answers_;
  std::vector<FileDialogRequest> requests_;
};

// Shows the dialog, modal to the window that asked while that window is
// open, and waits for the choice.
// Must not be called on the main thread.
DialogSelection run_file_dialog(AppHandle& app, const FileDialogRequest& request);

}  // namespace vexalune::shell
