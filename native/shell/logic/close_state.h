#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "close.h"

namespace vexalune::shell {

using vx::CloseHandshake;

// What a close or exit request does for one window.
enum class CloseAction {
  RequestSave,  // ask the window's interface to save now
  Defer,        // the interface is not listening yet; the request is remembered
  Allow,        // the close is already authorised
};

// What the shell does with a window close request.
enum class WindowCloseStep {
  Proceed,      // let the window close
  RequestSave,  // hold the close back and send "vexalune:request-close"
  Wait,         // hold the close back; the request goes out once the page is ready
};

// What the shell does with an exit request.
struct ExitPlan {
  bool proceed = false;          // let the process end now
  std::vector<std::string> ask;  // windows to send "vexalune:request-close", in the order given
  bool operator==(const ExitPlan&) const = default;
};

// What follows the interface's authorisation of its window's close.
enum class FinishCloseStep {
  ExitApplication,  // it was the last window: end the process with status 0
  CloseWindow,      // close only the calling window
  Ignore,           // the window is no longer open: nothing to do
};

// The native half of the close handshake: no window closes, and the process
// does not end, before the window's interface has saved and authorised it.
// Every operation takes one of the two locks at a time and never emits.
class CloseState {
 public:
  CloseAction close_action_for(const std::string& label);

  // The window's interface listens now. True when a request that arrived
  // earlier is to be delivered to it once.
  bool frontend_ready(const std::string& label);

  // The window's interface saved and authorised its close, with these
  // windows open. An authorisation from a window that is no longer open (a
  // second answer to one request, arriving after its window went) changes
  // nothing: it must neither end the process while other windows are open
  // nor mark a later window of the same label as closing.
  FinishCloseStep finish_close(const std::string& label,
                               const std::vector<std::string>& open_labels);

  // An exit request with these windows open (in registry order).
  ExitPlan exit_requested(const std::vector<std::string>& open_labels);

  WindowCloseStep window_close_requested(const std::string& label);

  // The view itself asks to be closed (automation, or the page's own
  // window.close()). A page that never listened for close requests holds
  // nothing a save could keep, and may never listen: its window goes at
  // once, and nothing is remembered for it.
  WindowCloseStep view_close_requested(const std::string& label);

  // The window's page has died or no longer answers: nothing will ever
  // authorise its close, so it counts as authorised from now on.
  void page_unavailable(const std::string& label);

  // Forgets the window, so that a window opened later under the same label
  // goes through the handshake afresh.
  void window_destroyed(const std::string& label);

  bool is_closing(const std::string& label) const;
  std::optional<CloseHandshake> handshake(const std::string& label) const;

 private:
  mutable std::mutex handshakes_mutex_;
  std::map<std::string, CloseHandshake> handshakes_;
  mutable std::mutex closing_mutex_;
  std::set<std::string> closing_;
};

}  // namespace vexalune::shell
