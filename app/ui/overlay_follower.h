// Keeps the overlay window glued to the game window: a follow thread places it ten times
// a second (see overlay_placement.h); a drag by the user is kept as an offset from the
// glued position until the next attach.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/desktop_windows.h"
#include "platform/native_window.h"

class OverlayFollower {
 public:
  OverlayFollower(std::shared_ptr<DesktopWindows> desktop, int gap, int intervalMs, int overlayHeight,
                  int overlayWidth);
  ~OverlayFollower();
  OverlayFollower(const OverlayFollower&) = delete;
  OverlayFollower& operator=(const OverlayFollower&) = delete;

  // Detaches first, then follows `target` with `overlay` (offset cleared) and places it once.
  void attach(NativeWindow target, NativeWindow overlay, int gap, int intervalMs);
  // Stops the follow thread (throws std::system_error when called from it) and forgets both windows.
  void detach();
  // Each value is stored only when above 0.
  void setOverlaySize(int width, int height);
  // One placement now (skipped while the user moves the overlay).
  void reposition();

  // The user starts and ends dragging the overlay. The end stores the dropped position as
  // the offset from the glued position, unless the overlay is pinned inside the game.
  void beginUserMove();
  void endUserMove();

  bool running() const { return running_.load(); }
  bool pinnedTop() const { return pinnedTop_.load(); }
  int overlayWidth() const { return overlayWidth_.load(); }
  int overlayHeight() const { return overlayHeight_.load(); }

 private:
  void followLoop();
  void place();

  std::shared_ptr<DesktopWindows> desktop_;
  NativeWindow target_ = kNoWindow;
  NativeWindow overlay_ = kNoWindow;
  int gap_;
  int intervalMs_;
  std::atomic<int32_t> overlayHeight_;
  std::atomic<int32_t> overlayWidth_;
  int32_t offsetX_ = 0;
  int32_t offsetY_ = 0;
  std::mutex offsetMutex_;
  std::atomic<bool> running_{false};
  std::atomic<bool> userMoving_{false};
  std::atomic<bool> pinnedTop_{false};
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::thread thread_;
};
