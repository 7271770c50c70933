/*
 * Checks the configured URLs and embedded pages, starts the toolkit, then builds the windows and
 * web views from a callback given to the application. init must succeed before run; handlers
 * registered before the windows are built are copied out and exposed to the pages. Setters such as
 * setOverlaySize post a task to the application and test the window again inside it. Sizes, the
 * always-on-top flag and the follow target are also stored, so values given before the windows
 * exist are used when they are created.
 */
#include "ui/saucer_webview2_backend.h"

#include <string_view>
#include <utility>

#include <gtk/gtk.h>

#include "common/log.h"
#include "platform/desktop_dpi.h"
#include "ui/tray_icon.h"
#include "ui/webview/ui_application.h"
#include "ui/webview/web_context.h"
#include "ui/webview/web_view.h"
#include "ui/webview/web_window.h"

namespace {
constexpr const char* kEmbeddedPrefix = "saucer://embedded/";
constexpr const char* kOverlayTitle = "TallyRig Overlay";
constexpr int kFollowGap = 6;
constexpr int kFollowIntervalMs = 100;
constexpr int kDefaultMainWidth = 1100;
constexpr int kDefaultMainHeight = 700;
constexpr int kDefaultOverlayWidth = 400;
constexpr int kDefaultOverlayHeight = 100;

bool isEmbeddedUrl(const std::string& url) {
  return url.size() >= 18 && url.starts_with(kEmbeddedPrefix);
}

// The message as a JavaScript string literal. U+2028 and U+2029 are escaped as well,
// which keeps the literal valid for engines that predate their use inside strings.
std::string javascriptStringLiteral(const std::string& text) {
  // dump adds the quotes and escapes, and the replace handler turns invalid UTF-8 into U+FFFD
  // where the default would throw. ASCII-only output is off, so both separators come through raw
  // for the loop below.
  std::string literal = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const std::pair<std::string_view, std::string_view> separators[] = {{"\xE2\x80\xA8", "\\u2028"},
                                                                      {"\xE2\x80\xA9", "\\u2029"}};
  for (const auto& [raw, escaped] : separators) {
    for (size_t at = literal.find(raw); at != std::string::npos; at = literal.find(raw, at + escaped.size())) {
      literal.replace(at, raw.size(), escaped);
    }
  }
  return literal;
}

// A game-window state message: its type is "targetWindowState".
bool isTargetWindowState(const std::string& message) {
  // The cheap text search spares messages without the text a JSON parse; the parse then rules out
  // those that hold it in another field. Malformed JSON gives a discarded value, which is no
  // object.
  if (message.find("\"targetWindowState\"") == std::string::npos) return false;
  const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, false);
  return parsed.is_object() && parsed.value("type", std::string()) == "targetWindowState";
}
}  // namespace

UiPlatform UiPlatform::real() {
  return {makeDesktopWindows(), makeExternalUrlLauncher(), embeddedAssetTable(), findEmbeddedResource};
}

// The follower starts with width 0, which makes the overlay as wide as the game until a size is
// set. It is built from platform_.desktop, so platform_ has to stay declared before follower_.
SaucerWebView2Backend::SaucerWebView2Backend(UiPlatform platform)
    : platform_(std::move(platform)),
      follower_(platform_.desktop, kFollowGap, kFollowIntervalMs, kDefaultOverlayHeight, 0) {}

// The follow thread is joined before the overlay window goes, so it cannot move a destroyed
// window. Views go before the windows and the context they were built on, and the application goes
// last.
SaucerWebView2Backend::~SaucerWebView2Backend() {
  removeTrayIcon();
  tray_.reset();
  assets_.clear();
  {
    std::lock_guard lock(handlersMutex_);
    handlers_.clear();
  }
  quitHandler_ = nullptr;
  follower_.detach();
  overlayView_.reset();
  mainView_.reset();
  overlayWindow_.reset();
  mainWindow_.reset();
  context_.reset();
  app_.reset();
}

// The application object is created last, so after a failed first init app_ is null and run
// returns at once.
bool SaucerWebView2Backend::init(const UiConfig& config) {
  title_ = config.title;
  homeUrl_ = config.homeUrl;
  overlayUrl_ = config.overlayUrl;
  overlayEnabled_ = config.overlayEnabled;
  serviceHost_ = config.serviceHost;
  if (!isEmbeddedUrl(homeUrl_) || !isEmbeddedUrl(overlayUrl_)) {
    TR_LOG_ERROR("SaucerWebView2Backend::init", "拒绝外部页面 URL: home={} overlay={}", homeUrl_, overlayUrl_);
    return false;
  }
  setPerMonitorDpiAwareness();
  if (!loadEmbeddedHtml()) return false;
  if (!UiApplication::initToolkit()) return false;
  app_ = std::make_unique<UiApplication>();
  return true;
}

bool SaucerWebView2Backend::loadEmbeddedHtml() {
  // The leading :: picks the free function; without it the name would find this member, whose
  // parameter list does not fit.
  return ::loadEmbeddedHtml(platform_.assetTable, platform_.findResource, assets_);
}

void SaucerWebView2Backend::run() {
  if (!app_) return;
  app_->run([this] { createWindows(); });
}

void SaucerWebView2Backend::createWindows() {
  constexpr const char* kFunction = "SaucerWebView2Backend::createWindows";
  TR_LOG_INFO(kFunction, "UI run: 开始创建主窗口");
  // One web context serves the embedded files to both views.
  context_ = std::make_unique<WebContext>(assets_);
  mainWindow_ = std::make_unique<WebWindow>();
  TR_LOG_INFO(kFunction, "UI run: 主窗口已创建");
  mainView_ = std::make_unique<WebView>(*context_, mainWindow_->handle());
  TR_LOG_INFO(kFunction, "UI run: 主窗口 WebView2 已创建");
  mainWindow_->setTitle(title_);
  mainWindow_->setSize(mainWidth_ < 1 ? kDefaultMainWidth : mainWidth_.load(),
                       mainHeight_ < 1 ? kDefaultMainHeight : mainHeight_.load());
  mainWindow_->setResizable(true);
  mainWindow_->setDecorated(false);
  // Frameless: the page's drag area moves the window.
  mainView_->onDragStart([this] {
    if (mainWindow_) mainWindow_->beginMoveDrag();
  });

  if (overlayEnabled_) {
    TR_LOG_INFO(kFunction, "UI run: 开始创建悬浮窗");
    overlayWindow_ = std::make_unique<WebWindow>();
    TR_LOG_INFO(kFunction, "UI run: 悬浮窗已创建");
    overlayView_ = std::make_unique<WebView>(*context_, overlayWindow_->handle());
    TR_LOG_INFO(kFunction, "UI run: 悬浮窗 WebView2 已创建");
    overlayWindow_->setTitle(kOverlayTitle);
    overlayWindow_->setAlwaysOnTop(overlayAlwaysOnTop_);
    overlayWindow_->setDecorated(false);
    // Not resizable by the user (it has no frame), yet the follower and the page size it:
    // GTK would pin a non-resizable window to its web view's natural size (200 px high
    // at least) and make the window manager refuse the follower's sizes.
    overlayWindow_->setResizable(true);
    overlayWindow_->setSize(overlayWidth_ < 1 ? kDefaultOverlayWidth : overlayWidth_.load(),
                            overlayHeight_ < 1 ? kDefaultOverlayHeight : overlayHeight_.load());
    if (overlayWidth_ > 0 || overlayHeight_ > 0) syncOverlaySizeToFollower();
    overlayView_->onDragStart([this] { startOverlayDrag(); });
  }

  restrictWebView(*mainView_);
  if (overlayView_) restrictWebView(*overlayView_);
  // Exposing comes before setUrl, so the functions are in place when a page starts to load. A
  // handler registered after this point is stored but not exposed.
  registerExposed();
  exposeWindowFunctions(*mainView_);
  if (overlayView_) exposeWindowFunctions(*overlayView_);

  if (assets_.empty()) {
    TR_LOG_ERROR(kFunction, "内置前端为空，无法启动 UI");
    return;
  }
  TR_LOG_INFO(kFunction, "UI run: 内置前端已注入 saucer://embedded");
  mainView_->setServiceHost(serviceHost_);
  mainView_->setUrl(homeUrl_);
  if (overlayView_) {
    overlayView_->setServiceHost(serviceHost_);
    overlayView_->setUrl(overlayUrl_);
  }

  applyMainWindowIcon();
  mainWindow_->show();
  // Set only once the views have their URLs: until then dispatchEvent drops messages. The target
  // may have been stored by attachOverlay before the windows existed, so it is attached now.
  uiReady_ = true;
  if (overlayWindow_ && target_ != kNoWindow) attachFollowerNow();
}

void SaucerWebView2Backend::restrictWebView(WebView& view) { view.restrict(); }

void SaucerWebView2Backend::registerExposed() {
  std::unordered_map<std::string, RegisteredHandler> handlers;
  {
    std::lock_guard lock(handlersMutex_);
    handlers = handlers_;
  }
  // The shell's functions are the main page's, but for the few both pages need.
  for (auto& [name, registered] : handlers) {
    auto call = [this, handler = registered.handler](const std::string& payload) {
      return callRegisteredHandler(handler, payload);
    };
    if (registered.bothPages && overlayView_) overlayView_->expose(name, call);
    mainView_->expose(name, std::move(call));
  }
}

void SaucerWebView2Backend::exposeWindowFunctions(WebView& view) {
  for (auto& [name, function] : makeWindowFunctions(*this)) view.expose(name, std::move(function));
}

std::string SaucerWebView2Backend::callRegisteredHandler(const UiRequestHandler& handler,
                                                         const std::string& payload) {
  // An empty payload counts as {}, so a page may call without arguments. Parsing does not throw:
  // bad JSON gives a discarded value and the fixed error reply.
  const nlohmann::json request = nlohmann::json::parse(payload.empty() ? "{}" : payload, nullptr, false);
  if (request.is_discarded()) return R"({"ok":false,"error":"invalid json"})";
  try {
    return handler(request).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& error) {
    // An exception must not unwind through the toolkit's C frames; the page gets a reply.
    TR_LOG_ERROR("SaucerWebView2Backend::callRegisteredHandler", "页面函数失败: {}", error.what());
    return R"({"ok":false,"error":"handler failed"})";
  }
}

void SaucerWebView2Backend::registerHandler(std::string name, UiRequestHandler handler) {
  storeHandler(std::move(name), {std::move(handler), false});
}

void SaucerWebView2Backend::registerSharedHandler(std::string name, UiRequestHandler handler) {
  storeHandler(std::move(name), {std::move(handler), true});
}

// A second registration under the same name replaces the handler and its bothPages flag together.
void SaucerWebView2Backend::storeHandler(std::string name, RegisteredHandler registered) {
  std::lock_guard lock(handlersMutex_);
  handlers_.insert_or_assign(std::move(name), std::move(registered));
}

void SaucerWebView2Backend::setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

// Posts the message to one page, the overlay if it exists and the main page otherwise, with one
// message type sent to both. Messages sent before uiReady_ is set are dropped, not queued, so
// callers cannot rely on early events arriving.
void SaucerWebView2Backend::dispatchEvent(std::string message) {
  if (!uiReady_ || !app_) return;
  app_->post([this, message = std::move(message)] {
    WebView* view = overlayView_ ? overlayView_.get() : mainView_.get();
    if (view == nullptr) return;
    // The page receives a string, not an object: {"type":"tick"} becomes
    // window.tallyrig.dispatch("{\"type\":\"tick\"}").
    const std::string script = "window.tallyrig.dispatch(" + javascriptStringLiteral(message) + ")";
    view->evaluate(script);
    // The working page, not the overlay, reports a closed game window and stops counting.
    if (view != mainView_.get() && mainView_ && isTargetWindowState(message)) mainView_->evaluate(script);
  });
}

void SaucerWebView2Backend::showOverlay(bool show) {
  if (!app_ || !overlayWindow_) return;
  app_->post([this, show] {
    // Tested again because the task runs later, when the window may have been destroyed.
    if (!overlayWindow_) return;
    if (show) {
      overlayWindow_->show();
    } else {
      overlayWindow_->hide();
    }
  });
}

// A size with either side at 0 or below is ignored whole. A valid one is stored first, so a call
// made before the windows exist takes effect in createWindows.
void SaucerWebView2Backend::setOverlaySize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  overlayWidth_ = width;
  overlayHeight_ = height;
  if (!app_ || !overlayWindow_) return;
  app_->post([this, width, height] {
    if (!overlayWindow_) return;
    overlayWindow_->setSize(width, height);
    syncOverlaySizeToFollower();
  });
}

void SaucerWebView2Backend::setOverlayAlwaysOnTop(bool onTop) {
  overlayAlwaysOnTop_ = onTop;
  if (!app_ || !overlayWindow_) return;
  app_->post([this, onTop] {
    if (overlayWindow_) overlayWindow_->setAlwaysOnTop(onTop);
  });
}

void SaucerWebView2Backend::setMainWindowSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  mainWidth_ = width;
  mainHeight_ = height;
  if (!app_ || !mainWindow_) return;
  app_->post([this, width, height] {
    if (mainWindow_) mainWindow_->setSize(width, height);
  });
}

void SaucerWebView2Backend::minimizeMainWindow() {
  if (!app_ || !mainWindow_) return;
  app_->post([this] {
    if (!mainWindow_) return;
    mainWindow_->minimize();
    addTrayIcon();
    TR_LOG_INFO("SaucerWebView2Backend::minimizeMainWindow", "主窗口已最小化，托盘图标已添加（右键菜单：显示主窗口）");
  });
}

void SaucerWebView2Backend::quit() {
  follower_.detach();
  quitting_ = true;
  if (!app_) return;
  app_->post([this] { removeTrayIcon(); });
  app_->quit();
}

void SaucerWebView2Backend::quitFromPage() {
  if (quitHandler_) {
    // Runs a copy, so a handler that calls setQuitHandler does not destroy the function it is
    // running in.
    const std::function<void()> handler = quitHandler_;
    handler();
  }
  quit();
}

void SaucerWebView2Backend::showMainWindowNow() {
  if (mainWindow_) mainWindow_->restore();
}

OpenUrlResult SaucerWebView2Backend::openExternalUrl(const std::string& url) {
  return platform_.urlLauncher ? platform_.urlLauncher->open(url) : OpenUrlResult::Failed;
}

void SaucerWebView2Backend::hideOwnWindows() {
  if (mainWindow_) mainWindow_->hide();
  if (overlayWindow_) overlayWindow_->hide();
  // The caller blocks this thread next (the window picker photographs the desktop), so
  // the windows must be gone from the screen before this returns.
  WebWindow::syncWithDisplay();
}

void SaucerWebView2Backend::unhideMainWindow() {
  if (mainWindow_) mainWindow_->show();
}

void SaucerWebView2Backend::attachOverlay(NativeWindow target) {
  // Stored before the checks so that createWindows can pick it up. The posted task reads target_
  // again, so with several calls queued each one uses the newest target, and only if that window
  // still exists.
  target_ = target;
  if (!overlayWindow_ || !app_ || target == kNoWindow) return;
  app_->post([this] {
    if (overlayWindow_ && target_ != kNoWindow && platform_.desktop->windowExists(target_)) attachFollowerNow();
  });
}

// Attaching restarts the follow thread, clears the user's drag offset and measures the overlay's
// height anew.
void SaucerWebView2Backend::attachFollowerNow() {
  follower_.attach(target_, overlayWindow_->nativeHandle(), kFollowGap, kFollowIntervalMs);
}

void SaucerWebView2Backend::syncOverlaySizeToFollower() {
  if (!overlayWindow_) return;
  // The toolkit applies a resize later; the size just asked for is the one that will hold.
  int width = overlayWidth_, height = overlayHeight_;
  if (width < 1 || height < 1) overlayWindow_->size(width, height);
  follower_.setOverlaySize(width, height);
}

namespace {
struct DragWatch {
  OverlayFollower* follower;
  GdkDevice* pointer;
};

// Timer callback: while the primary button is down it keeps polling; once the button is up it ends
// the move, which may store the offset, and removes its own timer. The root window is asked, so
// the pointer need not be over the overlay.
gboolean pollDragEnd(gpointer data) {
  auto* watch = static_cast<DragWatch*>(data);
  GdkModifierType mask = static_cast<GdkModifierType>(0);
  gdk_device_get_state(watch->pointer, gdk_get_default_root_window(), nullptr, &mask);
  if (mask & GDK_BUTTON1_MASK) return G_SOURCE_CONTINUE;
  watch->follower->endUserMove();
  return G_SOURCE_REMOVE;
}
}  // namespace

void SaucerWebView2Backend::startOverlayDrag() {
  if (!overlayWindow_) return;
  // Set before the drag starts, or the follow thread could pull the overlay back to its glued
  // place while the user moves it.
  follower_.beginUserMove();
  overlayWindow_->beginMoveDrag();
  // The window manager runs the move; its end shows as the primary button coming up.
  GdkDisplay* display = gtk_widget_get_display(overlayWindow_->handle());
  auto watch = std::make_unique<DragWatch>(
      DragWatch{&follower_, gdk_seat_get_pointer(gdk_display_get_default_seat(display))});
  // The timer owns the watch from here: GLib calls the last argument when the source is removed,
  // and the unique_ptr made there frees it. Polling every 30 ms means the end of a drag is noticed
  // about that much late at worst while the loop is idle.
  g_timeout_add_full(G_PRIORITY_DEFAULT, 30, pollDragEnd, watch.release(),
                     [](gpointer data) { std::unique_ptr<DragWatch>(static_cast<DragWatch*>(data)); });
}

void SaucerWebView2Backend::applyMainWindowIcon() {
  if (!mainWindow_) {
    TR_LOG_WARNING("SaucerWebView2Backend::applyMainWindowIcon", "主窗口图标设置跳过：未找到主窗口 HWND（title={}）",
                   title_);
    return;
  }
  mainWindow_->setIconName(kTallyRigIconName);
  TR_LOG_INFO("SaucerWebView2Backend::applyMainWindowIcon", "主窗口图标已设置（exe 资源 ID 1）");
}

// trayAdded_ is set only when show reports an active icon, so a failed attempt is repeated at the
// next minimise. The TrayIcon object is created once and reused.
void SaucerWebView2Backend::addTrayIcon() {
  if (trayAdded_) return;
  if (!tray_) tray_ = std::make_unique<TrayIcon>([this] { restoreMainWindowFromTray(); });
  if (tray_->show()) {
    trayAdded_ = true;
    TR_LOG_INFO("SaucerWebView2Backend::addTrayIcon", "托盘图标已添加（应用图标；右键菜单：显示主窗口；双击也可恢复）");
  } else {
    TR_LOG_WARNING("SaucerWebView2Backend::addTrayIcon", "托盘图标添加失败: {}", "status notifier item not shown");
  }
}

void SaucerWebView2Backend::removeTrayIcon() {
  if (trayAdded_ && tray_) {
    tray_->hide();
    TR_LOG_INFO("SaucerWebView2Backend::removeTrayIcon", "托盘图标已移除");
  }
  trayAdded_ = false;
}

// The tray icon stays after the restore, with trayAdded_ still true, so the next minimise adds no
// second one.
void SaucerWebView2Backend::restoreMainWindowFromTray() {
  if (!mainWindow_) return;
  mainWindow_->restore();
  TR_LOG_INFO("SaucerWebView2Backend::restoreMainWindowFromTray", "托盘菜单：显示主窗口");
}
