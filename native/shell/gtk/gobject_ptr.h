#pragma once

#include <glib-object.h>

#include <memory>

namespace vexalune::shell {

// Drops the reference the pointer owns.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// One owned reference to a GObject kept past the scope that made it.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A reference shared by copies of a callback (std::function needs copies);
// the last copy to go drops it.
template <class T>
std::shared_ptr<T> share_ref(T* object) {
  return std::shared_ptr<T>(static_cast<T*>(g_object_ref(object)), GObjectUnref{});
}

}  // namespace vexalune::shell
