// An in-memory desktop for the frame source's unit tests: one target window whose
// state the test sets, monitors, a desktop picture the duplication copies from, and
// scripted acquire results. Every call may come from the capture, pacer, monitor or
// test thread, so all state sits behind one mutex.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/capture_desktop.h"

class FakeCaptureDesktop : public ICaptureDesktop, public std::enable_shared_from_this<FakeCaptureDesktop> {
 public:
  FakeCaptureDesktop() {
    desktop_ = cv::Mat(1080, 3840, CV_8UC4);
    cv::randu(desktop_, cv::Scalar::all(1), cv::Scalar::all(255));  // never black
    window_.exists = window_.visible = true;
    window_.frame = ScreenRect{100, 100, 500, 400};
    monitors_ = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  }

  void setWindow(const WindowCaptureState& state) {
    std::lock_guard lock(mutex_);
    window_ = state;
  }
  WindowCaptureState window() {
    std::lock_guard lock(mutex_);
    return window_;
  }
  void setFrame(const ScreenRect& frame) {
    std::lock_guard lock(mutex_);
    window_.frame = frame;
  }
  void setMinimized(bool minimized) {
    std::lock_guard lock(mutex_);
    window_.minimized = minimized;
    window_.visible = !minimized;
  }
  void destroyWindow() {
    std::lock_guard lock(mutex_);
    window_ = WindowCaptureState{};
  }
  void setDeviceFails(bool fails) {
    std::lock_guard lock(mutex_);
    deviceFails_ = fails;
  }
  void setDuplicationFails(bool fails) {
    std::lock_guard lock(mutex_);
    duplicationFails_ = fails;
  }
  // The next acquire calls answer these, in order; ok after them.
  void scriptAcquire(std::vector<AcquireStatus> statuses) {
    std::lock_guard lock(mutex_);
    script_.insert(script_.end(), statuses.begin(), statuses.end());
  }
  void setRendered(cv::Mat picture) {
    std::lock_guard lock(mutex_);
    rendered_ = std::move(picture);
  }
  void fillDesktop(const cv::Scalar& bgra) {
    std::lock_guard lock(mutex_);
    desktop_.setTo(bgra);
  }
  // The desktop's pixels of a rectangle, as B, G, R.
  cv::Mat desktopBgr(const ScreenRect& area) {
    std::lock_guard lock(mutex_);
    cv::Mat bgr;
    cv::cvtColor(desktop_(cv::Rect(area.left, area.top, area.width(), area.height())), bgr, cv::COLOR_BGRA2BGR);
    return bgr;
  }
  int acquireCount() {
    std::lock_guard lock(mutex_);
    return acquireCount_;
  }
  int duplicateCount() {
    std::lock_guard lock(mutex_);
    return duplicateCount_;
  }
  std::optional<ScreenRect> lastRenderArea() {
    std::lock_guard lock(mutex_);
    return lastRenderArea_;
  }

  bool openDevice() override {
    std::lock_guard lock(mutex_);
    return !deviceFails_;
  }
  WindowCaptureState queryWindow(NativeWindow) override { return window(); }
  std::optional<ScreenRect> monitorOf(NativeWindow) override {
    std::lock_guard lock(mutex_);
    if (!window_.exists || !window_.frame) return std::nullopt;
    const ScreenRect& f = *window_.frame;
    const int cx = (f.left + f.right) / 2;
    return cx >= 1920 ? monitors_[1] : monitors_[0];
  }
  std::unique_ptr<IDesktopDuplication> duplicateOutput(NativeWindow window) override;
  cv::Mat renderWindow(NativeWindow, const ScreenRect& area) override {
    std::lock_guard lock(mutex_);
    lastRenderArea_ = area;
    return rendered_.clone();
  }

 private:
  friend class FakeDuplication;

  AcquireStatus acquire(const ScreenRect& output, const ScreenRect& box, std::vector<uint8_t>& pixels, BgraView& view) {
    std::lock_guard lock(mutex_);
    ++acquireCount_;
    if (!script_.empty()) {
      const AcquireStatus status = script_.front();
      script_.pop_front();
      if (status != AcquireStatus::ok) return status;
    }
    const cv::Rect area(box.left + output.left, box.top + output.top, box.width(), box.height());
    pixels.resize(static_cast<size_t>(area.width) * area.height * 4);
    cv::Mat target(area.height, area.width, CV_8UC4, pixels.data());
    desktop_(area).copyTo(target);
    view = {pixels.data(), area.width * 4, area.width, area.height};
    return AcquireStatus::ok;
  }

  std::mutex mutex_;
  WindowCaptureState window_;
  std::vector<ScreenRect> monitors_;
  cv::Mat desktop_;
  cv::Mat rendered_;
  std::deque<AcquireStatus> script_;
  bool deviceFails_ = false;
  bool duplicationFails_ = false;
  int acquireCount_ = 0;
  int duplicateCount_ = 0;
  std::optional<ScreenRect> lastRenderArea_;
};

class FakeDuplication : public IDesktopDuplication {
 public:
  FakeDuplication(std::shared_ptr<FakeCaptureDesktop> desktop, const ScreenRect& output)
      : desktop_(std::move(desktop)), output_(output) {}
  ScreenRect output() const override { return output_; }
  AcquireStatus acquire(const ScreenRect& boxInOutput, BgraView& view) override {
    return desktop_->acquire(output_, boxInOutput, pixels_, view);
  }

 private:
  std::shared_ptr<FakeCaptureDesktop> desktop_;
  ScreenRect output_;
  std::vector<uint8_t> pixels_;
};

inline std::unique_ptr<IDesktopDuplication> FakeCaptureDesktop::duplicateOutput(NativeWindow window) {
  const auto monitor = monitorOf(window);
  std::lock_guard lock(mutex_);
  ++duplicateCount_;
  if (duplicationFails_ || !monitor) return nullptr;
  return std::make_unique<FakeDuplication>(shared_from_this(), *monitor);
}
