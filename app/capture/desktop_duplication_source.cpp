#include "capture/desktop_duplication_source.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "capture/bgra_to_bgr.h"
#include "capture/capture_log.h"
#include "capture/output_crop.h"
#include "capture/window_picker.h"
#include "platform/x11_capture_desktop.h"

namespace {

constexpr auto kMonitorPollStep = std::chrono::milliseconds(75);

}  // namespace

DesktopDuplicationSource::DesktopDuplicationSource(std::shared_ptr<ICaptureDesktop> desktop, WindowPicker picker)
    : desktop_(desktop ? std::move(desktop) : makeX11CaptureDesktop()),
      picker_(picker ? std::move(picker) : WindowPicker(runWindowPicker)) {}

DesktopDuplicationSource::~DesktopDuplicationSource() {
  stopWindowStateMonitor();
  stop();
  releaseDuplication();
}

bool DesktopDuplicationSource::start() {
  if (running_) return true;
  if (!duplication_ || targetWindow_ == kNoWindow) return false;
  // A destroyed target would start threads that capture nothing while start answers true.
  if (!desktop_->queryWindow(targetWindow_).exists) return false;
  joinCaptureThreads();  // threads of a capture that ended on its own
  {
    // stop() and answers that came after it leave a release pending; a new pacer taking
    // it apart from start's own would run two captures side by side.
    std::lock_guard lock(scheduleMutex_);
    scheduled_ = false;
    pendingDelayMs_ = 0;
  }
  pacerStop_ = false;
  running_ = true;
  lastFrameRect_ = {};
  pacerThread_ = std::thread(&DesktopDuplicationSource::pacerLoop, this);
  captureThread_ = std::thread(&DesktopDuplicationSource::captureLoop, this);
  scheduleNextCapture(0);
  return true;
}

void DesktopDuplicationSource::stop() {
  running_.exchange(false);
  joinCaptureThreads();
}

void DesktopDuplicationSource::joinCaptureThreads() {
  // Also after the capture thread ended on its own and cleared `running_`: the pacer
  // still waits and both threads must be joined.
  if (!captureThread_.joinable() && !pacerThread_.joinable()) return;
  {
    std::lock_guard lock(captureGoMutex_);
    captureGo_ = true;
  }
  captureGoCv_.notify_all();
  {
    std::lock_guard lock(scheduleMutex_);
    pacerStop_ = true;
    scheduled_ = true;
  }
  scheduleCv_.notify_all();
  if (captureThread_.joinable()) captureThread_.join();
  if (pacerThread_.joinable()) pacerThread_.join();
  std::lock_guard lock(captureGoMutex_);
  captureGo_ = false;
}

bool DesktopDuplicationSource::selectTargetWindow(int /*reserved*/) {
  stopWindowStateMonitor();
  stop();
  NativeWindow picked = kNoWindow;
  // The picker runs its own event loop on a thread of its own.
  std::thread pickerThread(pickerThreadEntry, std::cref(picker_), std::ref(picked));
  pickerThread.join();
  if (picked == kNoWindow) {
    writeCaptureLine("[选窗] 已取消");
    return false;
  }
  targetWindow_ = picked;
  if (!deviceReady_) {
    // On X11 the "device" is reaching the window system at all.
    deviceReady_ = desktop_->openDevice();
    if (!deviceReady_) {
      writeCaptureLine("[捕获] D3D11 设备创建失败");
      return false;
    }
  }
  if (!initDuplication(targetWindow_)) {
    writeCaptureLine("[捕获] DuplicateOutput 失败（目标窗口所在显示器不支持）");
    return false;
  }
  stopWindowStateMonitor();
  monitorStop_ = false;
  monitorThread_ = std::thread(&DesktopDuplicationSource::windowStateMonitorLoop, this, targetWindow_);
  return true;
}

void DesktopDuplicationSource::setFrameCallback(std::function<void(const cv::Mat&)> callback) {
  frameCallback_ = std::move(callback);
}

void DesktopDuplicationSource::setTargetClosedCallback(std::function<void()> callback) {
  targetClosedCallback_ = std::move(callback);
}

void DesktopDuplicationSource::setWindowStateCallback(std::function<void(const std::string&)> callback) {
  windowStateCallback_ = std::move(callback);
}

void DesktopDuplicationSource::onFrameProcessed(const engine_events::FrameProcessedEvent& event) {
  scheduleNextCapture(event.ok ? std::max(1, event.nextFrameDelayMs) : defaultIntervalMs);
}

void DesktopDuplicationSource::stopWindowStateMonitor() {
  monitorStop_ = true;
  if (monitorThread_.joinable()) monitorThread_.join();
}

void DesktopDuplicationSource::scheduleNextCapture(int32_t ms) {
  // The event arrives inside the cycle: subtract the last cycle's length so that
  // cycle starts follow the requested delay.
  const int32_t pending = std::max(0, ms - lastCycleMs_.load());
  {
    std::lock_guard lock(scheduleMutex_);
    pendingDelayMs_ = pending;
    scheduled_ = true;
  }
  scheduleCv_.notify_one();
}

bool DesktopDuplicationSource::initDuplication(NativeWindow window) {
  releaseDuplication();
  duplication_ = desktop_->duplicateOutput(window);
  return duplication_ != nullptr;
}

void DesktopDuplicationSource::releaseDuplication() { duplication_.reset(); }

AcquireStatus DesktopDuplicationSource::copyDesktopRegion(const ScreenRect& frameRect, cv::Mat& picture) {
  picture.release();
  const ScreenRect box = cropToOutput(frameRect, duplication_->output());
  if (box.empty()) return AcquireStatus::ok;
  BgraView view;
  const AcquireStatus status = duplication_->acquire(box, view);
  if (status == AcquireStatus::ok) picture = bgraToBgrMat(view.data, view.stride, view.width, view.height);
  return status;
}

// A failed rebuild used to leave the source running with nothing scheduled, so capture
// stopped for good; now it is reported once and tried again at the default interval.
bool DesktopDuplicationSource::rebuildDuplication() {
  if (initDuplication(targetWindow_)) {
    rebuildFailing_ = false;
    return true;
  }
  if (!rebuildFailing_) writeCaptureLine("[捕获] 重建 Duplication 失败，稍后重试");
  rebuildFailing_ = true;
  return false;
}

// The output used to be chosen only at selection, so a window moved to another monitor
// was cropped against the old one; now every move looks the monitor up again.
void DesktopDuplicationSource::followMonitor(const ScreenRect& frameRect) {
  if (frameRect == lastFrameRect_) return;
  lastFrameRect_ = frameRect;
  if (!duplication_) return;
  const auto monitor = desktop_->monitorOf(targetWindow_);
  if (monitor && *monitor != duplication_->output()) rebuildDuplication();
}

bool DesktopDuplicationSource::acquireAndDeliverFrame(const ScreenRect& frameRect) {
  if (!duplication_ && !rebuildDuplication()) {
    scheduleNextCapture(defaultIntervalMs);
    return false;
  }
  cv::Mat picture;
  switch (copyDesktopRegion(frameRect, picture)) {
    case AcquireStatus::ok:
      break;
    case AcquireStatus::accessLost:
      writeCaptureLine("[捕获] ACCESS_LOST，重建 Duplication");
      rebuildDuplication();
      scheduleNextCapture(defaultIntervalMs);
      return false;
    case AcquireStatus::timeout:
    case AcquireStatus::failed:
      scheduleNextCapture(defaultIntervalMs);
      return false;
  }
  if (picture.empty()) {
    scheduleNextCapture(defaultIntervalMs);
    return false;
  }
  if (!frameCallback_) {
    scheduleNextCapture(defaultIntervalMs);
    return true;
  }
  // The next capture is scheduled from inside the callback, by the engine's verdict.
  frameCallback_(picture);
  return true;
}

void DesktopDuplicationSource::pacerLoop() {
  while (true) {
    int32_t delay = 0;
    {
      std::unique_lock lock(scheduleMutex_);
      scheduleCv_.wait(lock, [this] { return scheduled_ || pacerStop_; });
      if (pacerStop_) return;
      delay = std::exchange(pendingDelayMs_, 0);
      scheduled_ = false;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    {
      std::lock_guard lock(captureGoMutex_);
      captureGo_ = true;
    }
    captureGoCv_.notify_one();
  }
}

void DesktopDuplicationSource::captureLoop() {
  while (running_) {
    {
      std::unique_lock lock(captureGoMutex_);
      captureGoCv_.wait(lock, [this] { return captureGo_ || !running_; });
      captureGo_ = false;
    }
    if (!running_) return;
    const WindowCaptureState state = desktop_->queryWindow(targetWindow_);
    if (!state.exists) {
      writeCaptureLine("[捕获] 目标窗口已销毁");
      if (targetClosedCallback_) targetClosedCallback_();
      // Left set, `start` would answer true and capture nothing until the next stop.
      running_ = false;
      return;
    }
    if (state.visible && !state.cloaked && !state.minimized && state.frame && !state.frame->empty()) {
      followMonitor(*state.frame);
      const auto began = std::chrono::steady_clock::now();
      acquireAndDeliverFrame(*state.frame);
      const auto elapsed = std::chrono::steady_clock::now() - began;
      lastCycleMs_ = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
      continue;
    }
    scheduleNextCapture(defaultIntervalMs);
  }
}

void DesktopDuplicationSource::windowStateMonitorLoop(NativeWindow window) {
  bool last = desktop_->queryWindow(window).minimized;
  while (true) {
    for (int step = 0; step < 2; ++step) {
      if (monitorStop_) return;
      std::this_thread::sleep_for(kMonitorPollStep);
    }
    const WindowCaptureState state = desktop_->queryWindow(window);
    if (!state.exists) {
      if (windowStateCallback_) windowStateCallback_("closed");
      return;
    }
    if (state.minimized != last && windowStateCallback_) windowStateCallback_(state.minimized ? "minimized" : "restored");
    last = state.minimized;
  }
}
