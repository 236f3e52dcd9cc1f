/*
 * Decides what each close or exit request does, from two records kept per window label: the
 * handshake flags and the set of labels cleared to close. A request is deferred until the page
 * reports ready, then the page is asked to save, and finish_close() clears the label so that the
 * next request goes through. Each record has its own mutex, and the methods return a decision for
 * the caller to carry out.
 */
#include "close_state.h"

#include <algorithm>

namespace vexalune::shell {

CloseAction CloseState::close_action_for(const std::string& label) {
  std::lock_guard lock(handshakes_mutex_);
  // A label seen for the first time gets a fresh record here, so a request that comes before the
  // page is ready has somewhere to be remembered.
  CloseHandshake& entry = handshakes_[label];
  if (entry.close_authorized) return CloseAction::Allow;
  if (!entry.frontend_ready) {
    entry.close_pending = true;
    return CloseAction::Defer;
  }
  return CloseAction::RequestSave;
}

bool CloseState::frontend_ready(const std::string& label) {
  std::lock_guard lock(handshakes_mutex_);
  CloseHandshake& entry = handshakes_[label];
  entry.frontend_ready = true;
  if (entry.close_pending && !entry.close_authorized) {
    // Cleared on delivery, so a page that reports ready again, after a reload for example, is not
    // sent the same request twice.
    entry.close_pending = false;
    return true;
  }
  return false;
}

FinishCloseStep CloseState::finish_close(const std::string& label,
                                         const std::vector<std::string>& open_labels) {
  if (std::find(open_labels.begin(), open_labels.end(), label) == open_labels.end()) {
    return FinishCloseStep::Ignore;
  }
  {
    std::lock_guard lock(closing_mutex_);
    closing_.insert(label);
  }
  // The caller's own label was found in the list above, so a size of 1 means it is the last
  // window.
  if (open_labels.size() == 1) {
    std::lock_guard lock(handshakes_mutex_);
    handshakes_[label].close_authorized = true;
    return FinishCloseStep::ExitApplication;
  }
  return FinishCloseStep::CloseWindow;
}

ExitPlan CloseState::exit_requested(const std::vector<std::string>& open_labels) {
  std::vector<std::string> waiting;
  {
    // Released before close_action_for() below takes the other mutex, so the two are never held
    // together.
    std::lock_guard lock(closing_mutex_);
    for (const std::string& label : open_labels) {
      if (!closing_.contains(label)) waiting.push_back(label);
    }
  }
  ExitPlan plan;
  if (waiting.empty()) {
    plan.proceed = true;
    return plan;
  }
  for (const std::string& label : waiting) {
    // A window whose page is not ready is left out of the list but marked pending by this call.
    // The plan can therefore have proceed false and nothing to ask.
    if (close_action_for(label) == CloseAction::RequestSave) plan.ask.push_back(label);
  }
  return plan;
}

WindowCloseStep CloseState::window_close_requested(const std::string& label) {
  if (is_closing(label)) return WindowCloseStep::Proceed;
  switch (close_action_for(label)) {
    case CloseAction::RequestSave:
      return WindowCloseStep::RequestSave;
    case CloseAction::Defer:
      return WindowCloseStep::Wait;
    case CloseAction::Allow:
      // An authorised label is always in `closing_`; let it go all the same.
      return WindowCloseStep::Proceed;
  }
  return WindowCloseStep::Wait;
}

WindowCloseStep CloseState::view_close_requested(const std::string& label) {
  {
    std::lock_guard lock(handshakes_mutex_);
    // Looked up with find() because operator[] would create a record for a page that never
    // listened. The block ends before the call below, which locks the same non-recursive mutex
    // again.
    auto it = handshakes_.find(label);
    if (it == handshakes_.end() || !it->second.frontend_ready) return WindowCloseStep::Proceed;
  }
  return window_close_requested(label);
}

void CloseState::page_unavailable(const std::string& label) {
  std::lock_guard lock(closing_mutex_);
  closing_.insert(label);
}

void CloseState::window_destroyed(const std::string& label) {
  {
    std::lock_guard lock(closing_mutex_);
    closing_.erase(label);
  }
  std::lock_guard lock(handshakes_mutex_);
  handshakes_.erase(label);
}

bool CloseState::is_closing(const std::string& label) const {
  std::lock_guard lock(closing_mutex_);
  return closing_.contains(label);
}

std::optional<CloseHandshake> CloseState::handshake(const std::string& label) const {
  std::lock_guard lock(handshakes_mutex_);
  auto it = handshakes_.find(label);
  if (it == handshakes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vexalune::shell
