// Names the running program is known by on the desktop.
#pragma once

// The main window's title; a second start finds the running instance by it alone.
inline constexpr const char* kProductTitle = "TallyRig";
// Names the single-instance lock (one instance per user session).
inline constexpr const char* kSingleInstanceName = "TallyRig.SingleInstance.6F3A9C2D";
