/*
 * Carries out the scripted frame source, host and session store behind the application's
 * interfaces. The application registers its callbacks and handlers here; tests then trigger them
 * through deliverFrame, reportWindowState, pageCall and pageQuit, which call straight into the
 * application on the calling thread. Nearly every call is logged before it takes effect, so work
 * it sets off appears after it in the order log. The creating methods hand ownership to the
 * application and keep only a raw pointer for the tests.
 */
#include "shell_doubles.h"

#include <glib.h>

#include "order_log.h"

DoubleFrameSource::~DoubleFrameSource() { orderLog().add("source.destroyed"); }

bool DoubleFrameSource::start() {
  orderLog().add("source.start");
  running = startSucceeds;
  return startSucceeds;
}

void DoubleFrameSource::stop() {
  orderLog().add("source.stop");
  // The frame arrives after "source.stop" is logged and before stop() returns, so the frame
  // callback must still be usable at this point. Without a successful start, or on a second stop,
  // nothing is delivered.
  if (running && frameInFlightAtStop) deliverFrame(cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3)));
  running = false;
}

bool DoubleFrameSource::selectTargetWindow(int) {
  orderLog().add("source.selectTargetWindow");
  // A failed pick leaves the earlier target in place.
  if (pickSucceeds) target = windowPicked;
  return pickSucceeds;
}

void DoubleFrameSource::setFrameCallback(std::function<void(const cv::Mat&)> callback) {
  orderLog().add("source.setFrameCallback");
  frameCallback_ = std::move(callback);
}

// The callback itself is dropped; only the registration is logged.
void DoubleFrameSource::setTargetClosedCallback(std::function<void()>) {
  orderLog().add("source.setTargetClosedCallback");
}

void DoubleFrameSource::onFrameProcessed(const engine_events::FrameProcessedEvent& event) {
  orderLog().add("source.onFrameProcessed");
  events.push_back(event);
}

void DoubleFrameSource::setWindowStateCallback(std::function<void(const std::string&)> callback) {
  orderLog().add("source.setWindowStateCallback");
  windowStateCallback_ = std::move(callback);
}

void DoubleFrameSource::stopWindowStateMonitor() { orderLog().add("source.stopWindowStateMonitor"); }

std::vector<uint8_t> DoubleFrameSource::captureScreenshotPng() {
  orderLog().add("source.captureScreenshotPng");
  return screenshotPng;
}

void DoubleFrameSource::deliverFrame(const cv::Mat& frame) {
  // Nothing happens before a callback is set or after an empty one has replaced it.
  if (frameCallback_) frameCallback_(frame);
}

void DoubleFrameSource::reportWindowState(const std::string& state) {
  if (windowStateCallback_) windowStateCallback_(state);
}

DoubleUiHost::~DoubleUiHost() { orderLog().add("ui.destroyed"); }

bool DoubleUiHost::init(const UiConfig& uiConfig) {
  orderLog().add("ui.init");
  config = uiConfig;
  return initSucceeds;
}

void DoubleUiHost::run() {
  orderLog().add("ui.run");
  // A quit requested in here is remembered, so the loop below is then skipped. Otherwise each
  // iteration blocks until the main context has something to do.
  if (duringRun) duringRun();
  while (loopUntilQuit && !quitRequested_) g_main_context_iteration(nullptr, TRUE);
  orderLog().add("ui.run returned");
}

void DoubleUiHost::dispatchEvent(std::string message) {
  orderLog().add("ui.dispatchEvent");
  dispatched.push_back(std::move(message));
}

void DoubleUiHost::registerHandler(std::string name, UiRequestHandler handler) {
  orderLog().add("ui.registerHandler " + name);
  handlers_[name] = std::move(handler);
}

void DoubleUiHost::registerSharedHandler(std::string name, UiRequestHandler handler) {
  orderLog().add("ui.registerSharedHandler " + name);
  sharedNames.push_back(name);
  // Shared and plain handlers live in one map, so pageCall reaches both and a later registration
  // under the same name replaces the earlier one.
  handlers_[name] = std::move(handler);
}

void DoubleUiHost::showOverlay(bool visible) { orderLog().add(visible ? "ui.showOverlay" : "ui.hideOverlay"); }

void DoubleUiHost::quit() {
  orderLog().add("ui.quit");
  // The flag is set before the wake-up; the other way round the loop could wake, find it still
  // false and block again.
  quitRequested_ = true;
  g_main_context_wakeup(nullptr);
}

void DoubleUiHost::setQuitHandler(std::function<void()> handler) {
  orderLog().add("ui.setQuitHandler");
  quitHandler_ = std::move(handler);
}

void DoubleUiHost::hideOwnWindows() { orderLog().add("ui.hideOwnWindows"); }

void DoubleUiHost::unhideMainWindow() { orderLog().add("ui.unhideMainWindow"); }

void DoubleUiHost::attachOverlay(NativeWindow windowTarget) {
  orderLog().add("ui.attachOverlay");
  attachedTarget = windowTarget;
}

void DoubleUiHost::pageQuit() {
  // The handler runs first, which gives the application the chance to stop capture while the loop
  // is still running.
  if (quitHandler_) quitHandler_();
  quit();
}

nlohmann::json DoubleUiHost::pageCall(const std::string& name, const nlohmann::json& payload) {
  auto it = handlers_.find(name);
  // An unknown name yields an object without "ok", so a test expecting a reply fails on its
  // comparison instead of crashing.
  if (it == handlers_.end()) return nlohmann::json{{"unregistered", name}};
  return it->second(payload);
}

std::unique_ptr<IAppFrameSource> DoubleApplicationParts::createFrameSource() {
  auto created = std::make_unique<DoubleFrameSource>();
  orderLog().add("source.created");
  // Runs before the application sees the source, so scripted values hold from its first call.
  // `source` is set only afterwards and dangles once the application destroys the object.
  if (prepareSource) prepareSource(*created);
  source = created.get();
  return created;
}

namespace {

// Logs its end, so tests see that it outlives the host whose page calls use it.
class LoggedSessionStore final : public ISessionSecretStore {
 public:
  ~LoggedSessionStore() override { orderLog().add("sessionStore.destroyed"); }
  std::string load() override { return memory_.load(); }
  bool save(const std::string& token) override { return memory_.save(token); }
  bool clear() override { return memory_.clear(); }
  // Fixed answers, so tests can recognise them in the reply to loadSession.
  bool persistent() const override { return false; }
  std::string note() const override { return "test memory"; }

 private:
  MemorySessionStore memory_;
};

}  // namespace

std::unique_ptr<ISessionSecretStore> DoubleApplicationParts::openSessionStore() {
  orderLog().add("sessionStore.opened");
  // Each run gets a new store, so no login carries over from one run to the next.
  return std::make_unique<LoggedSessionStore>();
}

std::unique_ptr<IAppUiHost> DoubleApplicationParts::createUiHost() {
  auto created = std::make_unique<DoubleUiHost>();
  orderLog().add("ui.created");
  // The script is applied before init is called, which is how a test can make init fail.
  if (prepareUi) prepareUi(*created);
  ui = created.get();
  return created;
}
