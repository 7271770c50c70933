/*
 * Runs one thread that wakes each interval, computes a placement from the live window rectangles
 * and moves the overlay. attach starts it after stopping any former one, detach wakes and joins
 * it, and place does the work for both the thread and reposition. Sizes and flags are atomics
 * shared with the thread, the drag offset has its own mutex, and the window handles, gap and
 * interval change only while no thread runs.
 */
#include "ui/overlay_follower.h"

#include <chrono>
#include <system_error>

#include "ui/overlay_placement.h"

OverlayFollower::OverlayFollower(std::shared_ptr<DesktopWindows> desktop, int gap, int intervalMs,
                                 int overlayHeight, int overlayWidth)
    : desktop_(std::move(desktop)), gap_(gap), intervalMs_(intervalMs), overlayHeight_(overlayHeight),
      overlayWidth_(overlayWidth) {}

OverlayFollower::~OverlayFollower() { detach(); }

void OverlayFollower::attach(NativeWindow target, NativeWindow overlay, int gap, int intervalMs) {
  detach();
  target_ = target;
  overlay_ = overlay;
  gap_ = gap;
  intervalMs_ = intervalMs;
  if (const auto rect = desktop_->windowRect(overlay)) overlayHeight_ = rect->height();
  {
    std::lock_guard lock(offsetMutex_);
    offsetX_ = offsetY_ = 0;
  }
  // Set before the thread starts: with false, its first wait would end at once and the loop would
  // return.
  running_ = true;
  thread_ = std::thread(&OverlayFollower::followLoop, this);
  reposition();
}

void OverlayFollower::detach() {
  {
    // The flag changes under the wait's mutex, so the thread cannot test it, miss the notification
    // and then sleep out a full interval.
    std::lock_guard lock(wakeMutex_);
    running_ = false;
  }
  wake_.notify_all();
  // A thread that ended by itself because a window vanished is still joinable and must be joined
  // before attach assigns a new one.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    thread_.join();
  }
  target_ = overlay_ = kNoWindow;
  userMoving_ = false;
}

void OverlayFollower::setOverlaySize(int width, int height) {
  if (width > 0) overlayWidth_ = width;
  if (height > 0) overlayHeight_ = height;
}

void OverlayFollower::reposition() {
  if (userMoving_ || target_ == kNoWindow) return;
  place();
}

void OverlayFollower::followLoop() {
  while (true) {
    {
      // Woken early only by detach; otherwise one interval between placements.
      std::unique_lock lock(wakeMutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return !running_.load(); });
    }
    if (!running_) return;
    if (!desktop_->windowExists(target_) || !desktop_->windowExists(overlay_)) {
      running_ = false;  // the overlay stays where it is
      return;
    }
    if (userMoving_) continue;
    place();
  }
}

void OverlayFollower::place() {
  const std::optional<ScreenRect> game = desktop_->windowRect(target_);
  if (!game) return;
  OverlayPlacementInput input;
  input.game = *game;
  input.gameMaximized = desktop_->isMaximized(target_);
  input.monitor = desktop_->nearestMonitor(*game);
  input.overlayWidth = overlayWidth_;
  input.overlayHeight = overlayHeight_;
  input.gap = gap_;
  {
    std::lock_guard lock(offsetMutex_);
    input.offsetX = offsetX_;
    input.offsetY = offsetY_;
  }
  const OverlayPlacement placement = placeOverlay(input);
  pinnedTop_ = placement.pinned;
  desktop_->moveWindow(overlay_, placement.rect);
}

void OverlayFollower::beginUserMove() { userMoving_ = true; }

void OverlayFollower::endUserMove() {
  if (!userMoving_.exchange(false) || pinnedTop_ || target_ == kNoWindow) return;
  const std::optional<ScreenRect> overlay = desktop_->windowRect(overlay_);
  const std::optional<ScreenRect> game = desktop_->windowRect(target_);
  if (!overlay || !game) return;
  const int width = overlayWidth_ > 0 ? overlayWidth_.load() : game->width();
  const int height = overlayHeight_;
  // Inverse of the unpinned formula in placeOverlay. With game top 300, height 100 and gap 6 the
  // glued top is 194; dropped at 220 the offset is 220 + 6 + 100 - 300 = 26, and the next
  // placement gives 300 + 26 - 100 - 6 = 220.
  std::lock_guard lock(offsetMutex_);
  offsetX_ = overlay->left - centredOverlayLeft(*game, width);
  offsetY_ = overlay->top + gap_ + height - game->top;
}
