/*
 * Exercises the bookkeeping that decides whether a window may close, must first be asked to save,
 * or has to wait for its page. CloseState keeps a handshake per window label: a page reports
 * ready, a close is asked for or remembered, finish_close authorises it, and destroying the window
 * drops the entry. The first tests probe single calls; the scripted runs then feed whole sequences
 * through run_step, which turns each outcome into text for comparison.
 */
#include "close_state.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vexalune::shell {
namespace {

TEST(CloseActionFor, DecidesByAuthorisationThenReadiness) {
  struct Case {
    const char* name;
    bool ready_first;
    bool authorise_first;
    CloseAction expected;
    CloseHandshake after;
  };
  // The three flags of the expected handshake are, in order: page ready, close remembered, close
  // authorised. Authorisation outranks readiness, so the last case is allowed although its page
  // never reported ready.
  const std::vector<Case> cases = {
      {"fresh window defers and remembers", false, false, CloseAction::Defer, {false, true, false}},
      {"ready window is asked", true, false, CloseAction::RequestSave, {true, false, false}},
      {"authorised last window is allowed", true, true, CloseAction::Allow, {true, false, true}},
      {"authorised without ready is allowed",
       false,
       true,
       CloseAction::Allow,
       {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseState state;
    if (c.ready_first) {
      // The return value says whether a remembered close is now due; nothing was asked for yet, so
      // it is false.
      EXPECT_FALSE(state.frontend_ready("main"));
    }
    if (c.authorise_first) {
      // "main" is the sole open label, so finishing it ends the application, and it also sets the
      // authorised flag that the next call depends on.
      EXPECT_EQ(state.finish_close("main", {"main"}), FinishCloseStep::ExitApplication);
    }
    EXPECT_EQ(state.close_action_for("main"), c.expected);
    EXPECT_EQ(state.handshake("main"), c.after);
  }
}

TEST(CloseActionFor, CreatesTheEntryOnFirstTouch) {
  CloseState state;
  // Looking up a handshake must not create one, or the check after close_action_for would prove
  // nothing.
  EXPECT_EQ(state.handshake("note-a"), std::nullopt);
  state.close_action_for("note-a");
  ASSERT_TRUE(state.handshake("note-a").has_value());
  // A deferred close is just remembered; is_closing turns true with authorisation, not with the
  // request.
  EXPECT_FALSE(state.is_closing("note-a"));
}

TEST(ViewCloseRequested, HoldsOnlyForAPageThatListens) {
  struct Case {
    const char* name;
    bool ready;
    bool authorised;
    WindowCloseStep expected;
  };
  // Unlike close_action_for, which defers for a page that is not ready, this call lets such a page
  // go.
  const std::vector<Case> cases = {
      {"a page that never listened goes at once", false, false, WindowCloseStep::Proceed},
      {"a listening page is asked to save", true, false, WindowCloseStep::RequestSave},
      {"an authorised page goes", true, true, WindowCloseStep::Proceed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseState state;
    if (c.ready) state.frontend_ready("note-a");
    if (c.authorised) state.finish_close("note-a", {"main", "note-a"});
    EXPECT_EQ(state.view_close_requested("note-a"), c.expected);
  }
  // Nothing is remembered for a page that did not listen: once it listens,
  // no close is delivered to it.
  CloseState state;
  EXPECT_EQ(state.view_close_requested("main"), WindowCloseStep::Proceed);
  EXPECT_FALSE(state.frontend_ready("main"));
  EXPECT_EQ(state.handshake("main"), (CloseHandshake{true, false, false}));
}

// One step of a scripted run and the outcome it must have, written as text.
struct Step {
  // Op picks which CloseState call is made, and with it which of the fields below are read.
  enum class Op { Close, Ready, Finish, Exit, Destroy, Unavailable } op;
  std::string label;                   // Close, Ready, Finish, Destroy, Unavailable
  std::vector<std::string> open = {};  // Finish, Exit: the open labels
  std::string expected = "";
};

// Makes one call on the shared state and names its outcome. The "?" results catch a value outside
// the enumerators, and since no step expects "?", they fail the run.
std::string run_step(CloseState& state, const Step& step) {
  using Op = Step::Op;
  switch (step.op) {
    case Op::Close:
      // Here a page that is not ready yields "wait", the request being kept until Ready returns
      // "deliver".
      switch (state.window_close_requested(step.label)) {
        case WindowCloseStep::Proceed:
          return "proceed";
        case WindowCloseStep::RequestSave:
          return "ask";
        case WindowCloseStep::Wait:
          return "wait";
      }
      return "?";
    case Op::Ready:
      return state.frontend_ready(step.label) ? "deliver" : "none";
    case Op::Finish:
      switch (state.finish_close(step.label, step.open)) {
        case FinishCloseStep::ExitApplication:
          return "exit-app";
        case FinishCloseStep::CloseWindow:
          return "close-window";
        case FinishCloseStep::Ignore:
          return "ignore";
      }
      return "?";
    case Op::Exit: {
      // When the exit is held, the labels to ask are joined in the plan's order, so a script such
      // as "hold ask:main" checks both who is asked and who is left out.
      const ExitPlan plan = state.exit_requested(step.open);
      if (plan.proceed) return "exit";
      std::ostringstream out;
      out << "hold";
      for (const std::string& label : plan.ask) out << " ask:" << label;
      return out.str();
    }
    case Op::Destroy:
      // Destroy and Unavailable have no result to compare; the empty string matches the default of
      // expected, and their effect shows in later steps.
      state.window_destroyed(step.label);
      return "";
    case Op::Unavailable:
      state.page_unavailable(step.label);
      return "";
  }
  return "?";
}

TEST(CloseHandshake, ScriptedRuns) {
  using Op = Step::Op;
  const std::vector<std::string> two = {"main", "note-a"};
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In the quitting run, the first Exit asks "main" and remembers the request for "note-a", so its
  // later Ready delivers it. Once "main" is finished, the second Exit asks "note-a" alone. After
  // "main" is destroyed, finishing "note-a" finds no other open window and gives "exit-app". In
  // the last run, a window reported unavailable proceeds at once and is left out of the exit's
  // questions.
  const std::vector<Case> cases = {
      {"requests before ready are delivered once",
       {{Op::Close, "main", {}, "wait"},
        {Op::Close, "main", {}, "wait"},
        {Op::Ready, "main", {}, "deliver"},
        {Op::Ready, "main", {}, "none"}}},
      {"ready with nothing pending delivers nothing",
       {{Op::Ready, "main", {}, "none"}, {Op::Ready, "main", {}, "none"}}},
      {"every request to a ready window asks again",
       {{Op::Ready, "main", {}, "none"},
        {Op::Close, "main", {}, "ask"},
        {Op::Close, "main", {}, "ask"}}},
      {"finishing one of two windows closes only that one",
       {{Op::Ready, "main", {}, "none"},
        {Op::Ready, "note-a", {}, "none"},
        {Op::Finish, "note-a", two, "close-window"},
        {Op::Close, "note-a", {}, "proceed"},
        {Op::Destroy, "note-a"},
        {Op::Close, "main", {}, "ask"}}},
      {"finishing the only window ends the process",
       {{Op::Ready, "main", {}, "none"},
        {Op::Finish, "main", {"main"}, "exit-app"},
        {Op::Exit, "", {"main"}, "exit"},
        {Op::Close, "main", {}, "proceed"},
        {Op::Ready, "main", {}, "none"}}},
      {"quitting with one window not ready asks it once it is",
       {{Op::Ready, "main", {}, "none"},
        {Op::Exit, "", two, "hold ask:main"},
        {Op::Ready, "note-a", {}, "deliver"},
        {Op::Finish, "main", two, "close-window"},
        {Op::Close, "main", {}, "proceed"},
        {Op::Exit, "", two, "hold ask:note-a"},
        {Op::Destroy, "main"},
        {Op::Finish, "note-a", {"note-a"}, "exit-app"},
        {Op::Exit, "", {"note-a"}, "exit"}}},
      {"exit with every window authorised or none open goes ahead",
       {{Op::Exit, "", {}, "exit"},
        {Op::Ready, "main", {}, "none"},
        {Op::Ready, "main-2", {}, "none"},
        {Op::Finish, "main", {"main", "main-2"}, "close-window"},
        {Op::Finish, "main-2", {"main", "main-2"}, "close-window"},
        {Op::Exit, "", {"main", "main-2"}, "exit"}}},
      {"a reopened label starts fresh",
       {{Op::Ready, "note-a", {}, "none"},
        {Op::Finish, "note-a", two, "close-window"},
        {Op::Destroy, "note-a"},
        {Op::Close, "note-a", {}, "wait"},
        {Op::Ready, "note-a", {}, "deliver"},
        {Op::Close, "note-a", {}, "ask"}}},
      {"a close the event loop lost goes ahead next time",
       {{Op::Ready, "main", {}, "none"},
        {Op::Finish, "main", two, "close-window"},
        {Op::Close, "main", {}, "proceed"},
        {Op::Close, "main", {}, "proceed"}}},
      {"a second authorisation after its window went changes nothing",
       {{Op::Ready, "main", {}, "none"},
        {Op::Ready, "note-a", {}, "none"},
        {Op::Close, "main", {}, "ask"},
        {Op::Close, "main", {}, "ask"},
        {Op::Finish, "main", two, "close-window"},
        {Op::Destroy, "main"},
        {Op::Finish, "main", {"note-a"}, "ignore"},
        {Op::Exit, "", {"note-a"}, "hold ask:note-a"},
        {Op::Close, "main", {}, "wait"}}},
      {"a window whose page died closes and is not waited for",
       {{Op::Close, "main", {}, "wait"},
        {Op::Ready, "main-2", {}, "none"},
        {Op::Unavailable, "main"},
        {Op::Close, "main", {}, "proceed"},
        {Op::Exit, "", {"main", "main-2"}, "hold ask:main-2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each script gets a fresh state, but its steps share it, so reordering them changes the
    // expected outcomes.
    CloseState state;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i + 1));
      EXPECT_EQ(run_step(state, c.steps[i]), c.steps[i].expected);
    }
  }
}

TEST(CloseHandshake, DestroyForgetsEntryAndAuthorisation) {
  CloseState state;
  state.frontend_ready("main-2");
  state.finish_close("main-2", {"main-2"});
  ASSERT_TRUE(state.is_closing("main-2"));
  state.window_destroyed("main-2");
  EXPECT_FALSE(state.is_closing("main-2"));
  EXPECT_EQ(state.handshake("main-2"), std::nullopt);
  // The ready flag went with the entry as well: a window that was ready before is deferred again,
  // so a new window under an old label cannot inherit its permission to close.
  EXPECT_EQ(state.close_action_for("main-2"), CloseAction::Defer);
}

}  // namespace
}  // namespace vexalune::shell
