// The eight functions both pages may call to show, size, pin and minimise the windows,
// quit, and open a web address in the user's browser. Each takes the payload text and
// answers a compact JSON object with "ok" and, on failure, "error".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/desktop_open_url.h"

// What the window functions act on (the UI host).
class WindowFunctionHost {
 public:
  virtual ~WindowFunctionHost() = default;
  virtual void showMainWindowNow() = 0;
  virtual void minimizeMainWindow() = 0;
  // Runs the quit handler when one is set, then quits.
  virtual void quitFromPage() = 0;
  virtual void showOverlay(bool show) = 0;
  virtual void setOverlaySize(int width, int height) = 0;
  virtual void setOverlayAlwaysOnTop(bool onTop) = 0;
  virtual void setMainWindowSize(int width, int height) = 0;
  virtual OpenUrlResult openExternalUrl(const std::string& url) = 0;
};

using PageFunction = std::function<std::string(const std::string& payload)>;

// The functions in exposure order: "showMainWindow", "minimizeMainWindow", "quit",
// "showOverlay", "setOverlaySize", "setOverlayAlwaysOnTop", "setMainWindowSize", "openExternal".
std::vector<std::pair<std::string, PageFunction>> makeWindowFunctions(WindowFunctionHost& host);

// The address trimmed of surrounding blanks when it is a plain http:// or https:// address of
// at most 4096 bytes, else an empty text.
std::string sanitizeExternalUrl(std::string_view url);
