#include "run_application.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "common/log.h"
#include "engine_config.h"
#include "engine_session.h"
#include "event_bridge.h"
#include "platform/process_shutdown_signals.h"
#include "product_identity.h"
#include "service_host_setting.h"
#include "session_calls.h"

namespace {

// Serves only the progress log lines of the frame feed.
std::atomic<uint64_t> deliveredFrames{0};

CaptureHooks makeCaptureHooks(IAppFrameSource& source, IAppUiHost& ui, std::vector<uint8_t>& screenshot) {
  CaptureHooks hooks;
  hooks.selectWindow = [&source, &ui, &screenshot]() {
    screenshot.clear();
    TR_LOG_INFO("runApplication::selectWindow", "选窗：隐藏自身窗口并打开选窗遮罩");
    ui.hideOwnWindows();
    if (!source.selectTargetWindow(0)) {
      ui.unhideMainWindow();
      TR_LOG_WARNING("runApplication::selectWindow", "选窗：取消或失败（未选中目标窗口）");
      return false;
    }
    screenshot = source.captureScreenshotPng();
    ui.unhideMainWindow();
    TR_LOG_INFO("runApplication::selectWindow", "选窗成功: hwnd={:#x}, 截图={} bytes(PNG)", source.targetWindow(),
                screenshot.size());
    ui.showOverlay(true);
    TR_LOG_INFO("runApplication::selectWindow", "悬浮窗已显示");
    const NativeWindow target = source.targetWindow();
    if (target != kNoWindow) {
      ui.attachOverlay(target);
      TR_LOG_INFO("runApplication::selectWindow", "悬浮窗已吸附目标窗口 hwnd={:#x}", target);
    } else {
      TR_LOG_WARNING("runApplication::selectWindow", "选窗成功但目标 HWND 为空，悬浮窗不会跟随");
    }
    return true;
  };
  hooks.startCapture = [&source]() {
    if (source.targetWindow() == kNoWindow) {
      TR_LOG_WARNING("runApplication::startCapture", "开始捕获被拒绝：尚未选窗口（悬浮窗仅在选窗成功后显示）");
      return false;
    }
    if (!source.start()) {
      TR_LOG_WARNING("runApplication::startCapture", "捕获启动失败（目标窗口或捕获设备不可用）");
      return false;
    }
    TR_LOG_INFO("runApplication::startCapture", "捕获已启动，开始向引擎送帧");
    return true;
  };
  hooks.stopCapture = [&source]() {
    source.stop();
    TR_LOG_INFO("runApplication::stopCapture", "捕获已停止");
    return true;
  };
  hooks.onFrameProcessed = [&source](const engine_events::FrameProcessedEvent& event) {
    source.onFrameProcessed(event);
  };
  // The bytes are handed over once: a second call before the next pick gets nothing.
  hooks.takeScreenshotPng = [&screenshot]() { return std::exchange(screenshot, {}); };
  return hooks;
}

bool feedFrame(EngineSession& session, const cv::Mat& frame) {
  const uint64_t count = ++deliveredFrames;
  if (count == 1) {
    TR_LOG_INFO("runApplication::feedFrame", "首帧已送入引擎: {}x{}", frame.cols, frame.rows);
  } else if (count % 100 == 0) {
    TR_LOG_DEBUG("runApplication::feedFrame", "已送 {} 帧到引擎", count);
  }
  return session.feed(frame, -1);
}

// Stops the game-window watch and the capture before the bridge lets go of the session,
// so no frame reaches a page or a destroyed bridge once quitting began. Repeating it is
// harmless: each step does nothing the second time.
void stopCaptureAndDetach(IAppFrameSource& source, EventBridge& bridge) {
  source.stopWindowStateMonitor();
  source.stop();
  bridge.detach();
}

int runWiredApplication(EngineSession& session, IAppFrameSource& source, IAppUiHost& ui,
                        ISessionSecretStore& sessionStore, const std::string& serviceHost) {
  EventBridge bridge(&session, &ui);
  source.setWindowStateCallback([&bridge](const std::string& state) { bridge.handleTargetWindowState(state); });

  std::vector<uint8_t> screenshot;
  bridge.setCaptureHooks(makeCaptureHooks(source, ui, screenshot));
  source.setFrameCallback([&session](const cv::Mat& frame) { feedFrame(session, frame); });
  bridge.attach();
  registerSessionPageCalls(ui, sessionStore);

  auto onQuit = [&source, &bridge]() {
    TR_LOG_INFO("runApplication::onQuit", "应用退出：停止窗口状态监控/捕获并解绑事件桥");
    stopCaptureAndDetach(source, bridge);
  };
  ui.setQuitHandler(onQuit);
  // A terminal's Ctrl+C or a session's SIGTERM takes the same road as the page's quit,
  // on the user-interface thread.
  ShutdownSignals shutdownSignals([&ui, onQuit]() {
    onQuit();
    ui.quit();
  });

  UiConfig config;
  config.title = kProductTitle;
  config.homeUrl = "saucer://embedded/index.html";
  config.overlayUrl = "saucer://embedded/overlayV2.html";
  config.overlayEnabled = true;
  config.serviceHost = serviceHost;
  TR_LOG_INFO("runApplication", "UI 页面来源: home={} overlay={} 服务={}", config.homeUrl, config.overlayUrl,
              serviceHost.empty() ? "页面默认" : serviceHost);
  TR_LOG_INFO("runApplication", "ui.init 开始");
  if (!ui.init(config)) {
    stopCaptureAndDetach(source, bridge);
    return 1;
  }
  TR_LOG_INFO("runApplication", "ui.init 完成，进入 ui.run");
  ui.run();
  // The host may also end its loop without running the quit handler (its window closed):
  // capture must still stop before the bridge and the engine go.
  stopCaptureAndDetach(source, bridge);
  return 0;
}

}  // namespace

int runApplication(const std::vector<std::string>&, IApplicationParts& parts) {
  const ServiceHostSetting service = parseServiceHost(std::getenv(kServiceHostVariable));
  if (!service.ok) {
    parts.showStartupError(service.error);
    return 1;
  }
  const unsigned reported = parts.hardwareConcurrency();
  const int numThreads = inferenceThreadCount(reported);
  TR_LOG_INFO("runApplication", "inference.numThreads={} (hardware_concurrency={})", numThreads, reported);
  const std::string engineConfig = buildEngineConfigJson(numThreads);

  EngineSession session(parts.engineApi());
  if (!session.init(engineConfig)) {
    parts.showStartupError("tallyrig 引擎初始化失败: " + session.lastError());
    return 1;
  }
  // Destroyed in reverse: host, then frame source (its threads already stopped), then the
  // login store the host's page calls use, then the session and with it the engine.
  std::unique_ptr<ISessionSecretStore> sessionStore = parts.openSessionStore();
  std::unique_ptr<IAppFrameSource> source = parts.createFrameSource();
  std::unique_ptr<IAppUiHost> ui = parts.createUiHost();
  return runWiredApplication(session, *source, *ui, *sessionStore, service.host);
}
