// How often the window asks the logger for a live reading while nothing else (a recording, a
// download, the erase wait) paces the port. The window's timers, its start state and the
// command line's help all follow it.
#pragma once

namespace zv {

inline constexpr unsigned kLivePollMs = 300;

}  // namespace zv
