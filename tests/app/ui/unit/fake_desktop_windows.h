// An in-memory desktop for the overlay follower: windows are rectangles; moves are recorded.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/desktop_windows.h"

// The follower's thread reads and moves windows while the test changes them, so each method takes
// the mutex. Results are returned by value, so nothing refers to the maps after the lock is
// released.
class FakeDesktopWindows final : public DesktopWindows {
 public:
  // Adds the window or replaces it whole; leaving out `maximized` clears an earlier true. It is
  // not recorded as a move, so tests can shift a window without disturbing the counts.
  void setWindow(NativeWindow window, ScreenRect rect, bool maximized = false) {
    std::lock_guard lock(mutex_);
    windows_[window] = {rect, maximized};
  }
  void removeWindow(NativeWindow window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
  }
  std::vector<ScreenRect> moves(NativeWindow window) {
    std::lock_guard lock(mutex_);
    // Indexing creates an empty list for a window that was never moved, so asking is always
    // allowed.
    return moves_[window];
  }
  void setMonitor(MonitorArea monitor) {
    std::lock_guard lock(mutex_);
    monitor_ = monitor;
  }

  std::optional<ScreenRect> windowRect(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second.rect;
  }
  bool windowExists(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    return windows_.contains(window);
  }
  bool isMaximized(NativeWindow window) override {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    return it != windows_.end() && it->second.maximized;
  }
  // Ignores the rectangle: there is a single monitor, whichever window asks.
  MonitorArea nearestMonitor(const ScreenRect&) override {
    std::lock_guard lock(mutex_);
    return monitor_;
  }
  void moveWindow(NativeWindow window, const ScreenRect& rect) override {
    std::lock_guard lock(mutex_);
    // The move is recorded even for an unknown window, but the next line updates known ones only,
    // so a removed window does not come back. Its maximised flag is left as it was.
    moves_[window].push_back(rect);
    if (windows_.contains(window)) windows_[window].rect = rect;
  }

 private:
  struct Entry {
    ScreenRect rect;
    bool maximized = false;
  };
  std::mutex mutex_;
  std::map<NativeWindow, Entry> windows_;
  std::map<NativeWindow, std::vector<ScreenRect>> moves_;
  MonitorArea monitor_{true, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
};
