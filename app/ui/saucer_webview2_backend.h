// The user-interface host: the main window and the always-on-top overlay window, each a
// web view showing a verified embedded page, the functions the pages call, the dispatch of
// native events to the pages, the overlay follower and the tray icon.
// WebKitGTK underneath (the name is kept from the design it maps onto).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/desktop_open_url.h"
#include "platform/desktop_windows.h"
#include "platform/native_window.h"
#include "ui/embedded_pages.h"
#include "ui/overlay_follower.h"
#include "ui/ui_backend.h"
#include "ui/window_functions.h"

class TrayIcon;
class UiApplication;
class WebContext;
class WebView;
class WebWindow;

// The desktop services and the page set the host uses; the defaults are the real ones.
struct UiPlatform {
  std::shared_ptr<DesktopWindows> desktop;
  std::shared_ptr<ExternalUrlLauncher> urlLauncher;
  std::span<const EmbeddedAsset> assetTable;
  ResourceFinder findResource;

  static UiPlatform real();
};

class SaucerWebView2Backend final : public IUiBackend, public WindowFunctionHost {
 public:
  explicit SaucerWebView2Backend(UiPlatform platform = UiPlatform::real());
  ~SaucerWebView2Backend() override;
  SaucerWebView2Backend(const SaucerWebView2Backend&) = delete;
  SaucerWebView2Backend& operator=(const SaucerWebView2Backend&) = delete;

  bool init(const UiConfig& config) override;
  void run() override;
  void dispatchEvent(std::string message) override;
  void registerHandler(std::string name, UiRequestHandler handler) override;
  void registerSharedHandler(std::string name, UiRequestHandler handler) override;
  void showOverlay(bool show) override;
  void setOverlaySize(int width, int height) override;
  void setOverlayAlwaysOnTop(bool onTop) override;
  void setMainWindowSize(int width, int height) override;
  void minimizeMainWindow() override;
  void quit() override;

  void setQuitHandler(std::function<void()> handler);
  // Both act on the windows directly: call them on the user-interface thread.
  void hideOwnWindows();
  void unhideMainWindow();
  // Glues the overlay to the game window (once the windows exist).
  void attachOverlay(NativeWindow target);

  // Page-callable window functions (see window_functions.h); user-interface thread.
  void showMainWindowNow() override;
  void quitFromPage() override;
  OpenUrlResult openExternalUrl(const std::string& url) override;

  // For the desktop tests: the parts the pages and the window manager see.
  WebWindow* mainWindow() const { return mainWindow_.get(); }
  WebWindow* overlayWindow() const { return overlayWindow_.get(); }
  WebView* mainView() const { return mainView_.get(); }
  WebView* overlayView() const { return overlayView_.get(); }
  TrayIcon* trayIcon() const { return tray_.get(); }
  bool trayAdded() const { return trayAdded_; }
  const OverlayFollower& follower() const { return follower_; }

 private:
  bool loadEmbeddedHtml();
  void createWindows();
  void restrictWebView(WebView& view);
  void registerExposed();
  void exposeWindowFunctions(WebView& view);
  void applyMainWindowIcon();
  void syncOverlaySizeToFollower();
  void attachFollowerNow();
  void startOverlayDrag();
  void addTrayIcon();
  void removeTrayIcon();
  void restoreMainWindowFromTray();
  std::string callRegisteredHandler(const UiRequestHandler& handler, const std::string& payload);

  UiPlatform platform_;
  std::unique_ptr<UiApplication> app_;
  std::unique_ptr<WebContext> context_;
  std::unique_ptr<WebWindow> mainWindow_;
  std::unique_ptr<WebView> mainView_;
  std::unique_ptr<WebWindow> overlayWindow_;
  std::unique_ptr<WebView> overlayView_;
  std::string title_ = "TallyRig";
  std::string homeUrl_;
  std::string overlayUrl_;
  std::string serviceHost_;
  bool overlayEnabled_ = true;
  std::atomic<bool> uiReady_{false};
  std::atomic<bool> quitting_{false};
  OverlayFollower follower_;
  std::atomic<NativeWindow> target_{kNoWindow};
  std::atomic<int32_t> overlayWidth_{0};
  std::atomic<int32_t> overlayHeight_{0};
  std::atomic<bool> overlayAlwaysOnTop_{true};
  std::atomic<int32_t> mainWidth_{0};
  std::atomic<int32_t> mainHeight_{0};
  std::function<void()> quitHandler_;
  std::unique_ptr<TrayIcon> tray_;
  bool trayAdded_ = false;
  std::mutex handlersMutex_;
  struct RegisteredHandler {
    UiRequestHandler handler;
    bool bothPages = false;
  };
  void storeHandler(std::string name, RegisteredHandler registered);
  std::unordered_map<std::string, RegisteredHandler> handlers_;
  AssetMap assets_;
};
