// The program's own parts for runApplication: the X11 frame source, the WebKitGTK
// user-interface host, the linked engine and a GTK message box.
#include <thread>
#include <utility>

#include "capture/desktop_duplication_source.h"
#include "platform/process_message_box.h"
#include "product_identity.h"
#include "run_application.h"
#include "ui/saucer_webview2_backend.h"

namespace {

class DesktopFrameSource final : public IAppFrameSource {
 public:
  bool start() override { return source_.start(); }
  void stop() override { source_.stop(); }
  bool selectTargetWindow(int reserved) override { return source_.selectTargetWindow(reserved); }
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
  DesktopDuplicationSource source_;
};

class DesktopUiHost final : public IAppUiHost {
 public:
  bool init(const UiConfig& config) override { return backend_.init(config); }
  void run() override { backend_.run(); }
  void dispatchEvent(std::string message) override { backend_.dispatchEvent(std::move(message)); }
  void registerHandler(std::string name, UiRequestHandler handler) override {
    backend_.registerHandler(std::move(name), std::move(handler));
  }
  void showOverlay(bool visible) override { backend_.showOverlay(visible); }
  void setOverlaySize(int width, int height) override { backend_.setOverlaySize(width, height); }
  void setOverlayAlwaysOnTop(bool onTop) override { backend_.setOverlayAlwaysOnTop(onTop); }
  void setMainWindowSize(int width, int height) override { backend_.setMainWindowSize(width, height); }
  void minimizeMainWindow() override { backend_.minimizeMainWindow(); }
  void quit() override { backend_.quit(); }
  void setQuitHandler(std::function<void()> handler) override { backend_.setQuitHandler(std::move(handler)); }
  void hideOwnWindows() override { backend_.hideOwnWindows(); }
  void unhideMainWindow() override { backend_.unhideMainWindow(); }
  void attachOverlay(NativeWindow target) override { backend_.attachOverlay(target); }

 private:
  SaucerWebView2Backend backend_;
};

class DesktopApplicationParts final : public IApplicationParts {
 public:
  const EngineApi& engineApi() override { return linkedEngineApi(); }
  unsigned hardwareConcurrency() override { return std::thread::hardware_concurrency(); }
  std::unique_ptr<IAppFrameSource> createFrameSource() override { return std::make_unique<DesktopFrameSource>(); }
  std::unique_ptr<IAppUiHost> createUiHost() override { return std::make_unique<DesktopUiHost>(); }
  void showStartupError(const std::string& text) override { showErrorMessageBox(kProductTitle, text); }
};

}  // namespace

int runApplication(const std::vector<std::string>& args) {
  DesktopApplicationParts parts;
  return runApplication(args, parts);
}
