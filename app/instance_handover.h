// A second start hands the user back to the running instance: it waits for that
// instance's main window (it may still be starting), brings it back from the taskbar and
// raises it. The first lookup is immediate, then one every 100 ms: at most 51 lookups and
// 5100 ms of sleep before giving up.
#pragma once

#include <functional>
#include <string>

#include "platform/instance_windows.h"

inline constexpr int kHandoverPollMs = 100;
inline constexpr int kHandoverWaitLimitMs = 5000;

// True when the window was found and raised.
bool handOverToRunningInstance(IInstanceWindows& windows, const std::string& title,
                               const std::function<void(int milliseconds)>& sleepMs);
