// A top-level window of the desktop as the program refers to it: an X11 window id.
#pragma once

#include <cstdint>

using NativeWindow = std::uint64_t;

inline constexpr NativeWindow kNoWindow = 0;
