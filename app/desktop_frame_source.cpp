/*
 * Adapts the desktop capture source to the interface the application works with, forwarding each
 * call to one source it owns. The adapter adds no state, locking or checks, so results and
 * threading are those of the held source.
 */
#include "desktop_frame_source.h"

#include <utility>

#include "capture/desktop_duplication_source.h"

namespace {

class DesktopFrameSource final : public IAppFrameSource {
 public:
  bool start() override { return source_.start(); }
  void stop() override { source_.stop(); }
  bool selectTargetWindow(int reserved) override { return source_.selectTargetWindow(reserved); }
  // Taken by value and moved on, so what the callback captured is not copied again here.
  void setFrameCallback(std::function<void(const cv::Mat&)> callback) override {
    source_.setFrameCallback(std::move(callback));
  }
  void setTargetClosedCallback(std::function<void()> callback) override {
    source_.setTargetClosedCallback(std::move(callback));
  }
  void onFrameProcessed(const engine_events::FrameProcessedEvent& event) override { source_.onFrameProcessed(event); }
  void setWindowStateCallback(std::function<void(const std::string&)> callback) override {
    source_.setWindowStateCallback(std::move(callback));
  }
  void stopWindowStateMonitor() override { source_.stopWindowStateMonitor(); }
  std::vector<uint8_t> captureScreenshotPng() override { return source_.captureScreenshotPng(); }
  NativeWindow targetWindow() const override { return source_.targetWindow(); }

 private:
  // Held by value, so it is built and destroyed together with the adapter.
  DesktopDuplicationSource source_;
};

}  // namespace

// Each call builds a separate source that the caller alone owns.
std::unique_ptr<IAppFrameSource> makeDesktopFrameSource() { return std::make_unique<DesktopFrameSource>(); }
