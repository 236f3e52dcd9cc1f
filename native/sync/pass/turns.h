#pragma once
// How a sync pass shares the library with the store's other users: it works
// while it holds the library and, between two of its steps, lets in whoever
// waits for it.

#include "outcome.h"

namespace vexalune::sync {

class Turns {
 public:
  virtual ~Turns() = default;
  // True when someone waits for the library.
  virtual bool wanted() = 0;
  // Releases the library until those who waited had their turn, then takes
  // it back; the error text when it can no longer be used.
  virtual Failure give_turn() = 0;
};

}  // namespace vexalune::sync
