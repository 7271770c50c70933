/*
 * Polls for the window by title, then raises it. The wait counts requested sleep, not measured
 * time.
 */
#include "instance_handover.h"

bool handOverToRunningInstance(IInstanceWindows& windows, const std::string& title,
                               const std::function<void(int milliseconds)>& sleepMs) {
  NativeWindow window = windows.findTopLevelWindowByTitle(title);
  int waitedMs = 0;
  while (window == kNoWindow) {
    sleepMs(kHandoverPollMs);
    waitedMs += kHandoverPollMs;
    // Checked before the next lookup: at 5000 it looks once more, at 5100 it gives up.
    if (waitedMs > kHandoverWaitLimitMs) return false;
    window = windows.findTopLevelWindowByTitle(title);
  }
  const uint32_t processId = windows.windowProcessId(window);
  // An unknown process id skips only this grant; the window is still raised.
  if (processId != 0) windows.allowSetForeground(processId);
  if (windows.isMinimized(window)) {
    windows.restoreWindow(window);
  } else {
    windows.showWindow(window);
  }
  // Flashing is the fallback when the foreground request is refused.
  if (!windows.setForegroundWindow(window)) windows.flashWindow(window);
  windows.bringToTop(window);
  return true;
}
