/*
 * Adapts the user-interface backend to the interface the application works with, forwarding each
 * call to one backend it owns. Nothing is queued, checked or locked on the way, so the backend
 * alone decides on which thread and in which order things happen.
 */
#include "desktop_ui_host.h"

#include <utility>

#include "ui/saucer_webview2_backend.h"

namespace {

class DesktopUiHost final : public IAppUiHost {
 public:
  bool init(const UiConfig& config) override { return backend_.init(config); }
  void run() override { backend_.run(); }
  // Strings and handlers arrive by value and are moved on, which spares a copy of a large message.
  void dispatchEvent(std::string message) override { backend_.dispatchEvent(std::move(message)); }
  void registerHandler(std::string name, UiRequestHandler handler) override {
    backend_.registerHandler(std::move(name), std::move(handler));
  }
  // Kept apart from registerHandler because the backend has two kinds of registration; swapping
  // them would still compile.
  void registerSharedHandler(std::string name, UiRequestHandler handler) override {
    backend_.registerSharedHandler(std::move(name), std::move(handler));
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
  // Lives exactly as long as the adapter.
  SaucerWebView2Backend backend_;
};

}  // namespace

std::unique_ptr<IAppUiHost> makeDesktopUiHost() { return std::make_unique<DesktopUiHost>(); }
