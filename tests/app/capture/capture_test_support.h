// Shared pieces of the capture tests: waiting for a condition, and a frame callback
// that records what arrives and answers like the shell does.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "capture/desktop_duplication_source.h"
#include "engine_events.h"

namespace capture_test {

// How much shorter than the requested delay a gap between two frames may be: the pacer
// subtracts the previous cycle's length, which varies under load.
inline constexpr double kCycleJitterMs = 10.0;

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Records every delivered frame; answers with `reply` (none: never acknowledges).
class FrameRecorder {
 public:
  FrameRecorder(DesktopDuplicationSource& source, std::optional<engine_events::FrameProcessedEvent> reply)
      : source_(source), reply_(reply) {
    source_.setFrameCallback([this](const cv::Mat& frame) { onFrame(frame); });
  }

  size_t count() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  cv::Mat frame(size_t index) {
    std::lock_guard lock(mutex_);
    return frames_.at(index);
  }
  cv::Mat last() {
    std::lock_guard lock(mutex_);
    return frames_.empty() ? cv::Mat() : frames_.back();
  }
  // Milliseconds between consecutive frame arrivals.
  std::vector<double> gapsMs() {
    std::lock_guard lock(mutex_);
    std::vector<double> gaps;
    for (size_t i = 1; i < starts_.size(); ++i) {
      gaps.push_back(std::chrono::duration<double, std::milli>(starts_[i] - starts_[i - 1]).count());
    }
    return gaps;
  }
  bool waitForCount(size_t count, int timeoutMs) {
    return waitFor([&] { return this->count() >= count; }, timeoutMs);
  }

 private:
  void onFrame(const cv::Mat& frame) {
    {
      std::lock_guard lock(mutex_);
      starts_.push_back(std::chrono::steady_clock::now());
      frames_.push_back(frame.clone());
    }
    if (reply_) source_.onFrameProcessed(*reply_);
  }

  DesktopDuplicationSource& source_;
  std::optional<engine_events::FrameProcessedEvent> reply_;
  std::mutex mutex_;
  std::vector<std::chrono::steady_clock::time_point> starts_;
  std::vector<cv::Mat> frames_;
};

// Window states in arrival order.
class StateRecorder {
 public:
  explicit StateRecorder(DesktopDuplicationSource& source) {
    source.setWindowStateCallback([this](const std::string& state) {
      std::lock_guard lock(mutex_);
      states_.push_back(state);
    });
  }
  std::vector<std::string> states() {
    std::lock_guard lock(mutex_);
    return states_;
  }
  size_t countOf(const std::string& state) {
    const auto all = states();
    return static_cast<size_t>(std::count(all.begin(), all.end(), state));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> states_;
};

inline engine_events::FrameProcessedEvent okEvent(int32_t delayMs) {
  engine_events::FrameProcessedEvent event;
  event.ok = true;
  event.frameIndex = 1;
  event.nextFrameDelayMs = delayMs;
  return event;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace capture_test
