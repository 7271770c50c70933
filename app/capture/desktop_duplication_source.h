// The application's frame source. It lets the user pick the game window, captures that
// window's picture on a capture thread at the pace the engine asks for (a pacer thread
// releases each cycle), watches the window on a monitor thread ("minimized",
// "restored", "closed") and takes one PNG screenshot of it on request.
//
// The name keeps the desktop-duplication design it follows; underneath, X11 runs it:
// the window's XComposite pixmap read with MIT-SHM, the root window's area of the
// window's monitor (XRandR) as the fallback (platform/x11_capture_desktop.h).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/frame_source.h"
#include "platform/capture_desktop.h"
#include "platform/native_window.h"

class DesktopDuplicationSource : public IFrameSource {
 public:
  using WindowPicker = std::function<NativeWindow()>;

  // The real desktop and picker by default; tests pass fakes. Starts no thread.
  explicit DesktopDuplicationSource(std::shared_ptr<ICaptureDesktop> desktop = nullptr,
                                    WindowPicker picker = nullptr);
  ~DesktopDuplicationSource() override;
  DesktopDuplicationSource(const DesktopDuplicationSource&) = delete;
  DesktopDuplicationSource& operator=(const DesktopDuplicationSource&) = delete;

  bool start() override;
  void stop() override;
  bool selectTargetWindow(int reserved) override;
  void setFrameCallback(std::function<void(const cv::Mat&)> callback) override;
  void setTargetClosedCallback(std::function<void()> callback) override;
  void onFrameProcessed(const engine_events::FrameProcessedEvent& event) override;

  // Receives "minimized", "restored" and "closed" on the monitor thread.
  void setWindowStateCallback(std::function<void(const std::string&)> callback);
  void stopWindowStateMonitor();
  // One PNG picture of the chosen window, or empty (UI thread, capture stopped or not).
  std::vector<uint8_t> captureScreenshotPng();
  // The chosen window; kNoWindow until a pick.
  NativeWindow targetWindow() const { return targetWindow_; }

  static constexpr int32_t defaultIntervalMs = 100;

 private:
  void scheduleNextCapture(int32_t ms);
  bool initDuplication(NativeWindow window);
  void releaseDuplication();
  AcquireStatus copyDesktopRegion(const ScreenRect& frameRect, cv::Mat& picture);
  bool acquireAndDeliverFrame(const ScreenRect& frameRect);
  bool rebuildDuplication();
  void followMonitor(const ScreenRect& frameRect);
  void pacerLoop();
  void captureLoop();
  void windowStateMonitorLoop(NativeWindow window);
  void joinCaptureThreads();

  cv::Mat captureWindowByPrintWindow(NativeWindow window);
  cv::Mat captureWindowByDuplication(NativeWindow window);

  std::shared_ptr<ICaptureDesktop> desktop_;
  WindowPicker picker_;
  NativeWindow targetWindow_ = kNoWindow;
  bool deviceReady_ = false;  // the "device": the window system reached once
  std::unique_ptr<IDesktopDuplication> duplication_;
  ScreenRect lastFrameRect_;  // capture thread: the frame rectangle of the previous cycle
  bool rebuildFailing_ = false;  // capture thread: a failed rebuild was reported

  std::thread captureThread_;
  std::thread pacerThread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> pacerStop_{false};
  std::condition_variable captureGoCv_;
  std::mutex captureGoMutex_;
  bool captureGo_ = false;
  std::condition_variable scheduleCv_;
  std::mutex scheduleMutex_;
  int32_t pendingDelayMs_ = 0;
  bool scheduled_ = false;
  std::atomic<int32_t> lastCycleMs_{0};

  std::function<void(const cv::Mat&)> frameCallback_;
  std::function<void()> targetClosedCallback_;
  std::function<void(const std::string&)> windowStateCallback_;
  std::thread monitorThread_;
  std::atomic<bool> monitorStop_{true};
};

// Empty, or the mean of the three channel means below 1.0.
bool isBlackFrame(const cv::Mat& picture);
