// The callback that long loops of the core call so that a window can stay responsive.
#pragma once

#include <functional>

namespace kavrel {

// Called often (once per listing line); the window's implementation throttles itself by time,
// the report tool and the tests pass one that does nothing.
using ProcessMessages = std::function<void()>;

inline void NoMessages() {}

}  // namespace kavrel
