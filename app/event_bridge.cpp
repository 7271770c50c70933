/*
 * Translates in both directions: engine results and window states are wrapped as JSON text for the
 * pages, while page calls are checked, passed to the session or a hook, and answered with an
 * object holding ok. Set the hooks before attach, since a page call whose selectWindow,
 * startCapture or stopCapture hook is empty gets an error reply. attach installs lambdas that hold
 * a plain pointer to the bridge, so it must outlive both the feeding of frames and the page calls.
 */
#include "event_bridge.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <utility>

#include "base64.h"
#include "common/log.h"

namespace {

constexpr const char* kHooksNotWired = "capture hooks not wired";

// System clock time at which the message is built, not the stamp of the captured frame.
int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

nlohmann::json okReply() { return nlohmann::json{{"ok", true}}; }

// The error member is present only when ok is false.
nlohmann::json errorReply(const std::string& error) { return nlohmann::json{{"ok", false}, {"error", error}}; }

// Serves only the progress log lines of the result push.
std::atomic<uint64_t> pushedResults{0};

}  // namespace

// Both pointers are borrowed; they must be non-null and stay valid for as long as the bridge is
// used.
EventBridge::EventBridge(EngineSession* session, IUiBackend* ui) : session_(session), ui_(ui) {}

void EventBridge::setCaptureHooks(CaptureHooks hooks) { hooks_ = std::move(hooks); }

void EventBridge::attach() {
  session_->setResultCallback([this](unsigned frameIndex, const nlohmann::json& display,
                                     const nlohmann::json& events, const nlohmann::json& state) {
    onEngineResult(frameIndex, display, events, state);
  });
  session_->setFrameProcessedCallback(
      [this](const engine_events::FrameProcessedEvent& event) { onFrameProcessed(event); });
  ui_->registerHandler("setGame", [this](const nlohmann::json& payload) { return onSetGame(payload); });
  ui_->registerHandler("selectWindow", [this](const nlohmann::json& payload) { return onSelectWindow(payload); });
  ui_->registerHandler("start", [this](const nlohmann::json& payload) { return onStart(payload); });
  ui_->registerHandler("stop", [this](const nlohmann::json& payload) { return onStop(payload); });
}

// Does not wait for a frame in progress: a feed that has already copied its callbacks can still
// call the bridge after this returns, so stop the capture before destroying the bridge.
void EventBridge::detach() {
  session_->setResultCallback(nullptr);
  session_->setFrameProcessedCallback(nullptr);
}

void EventBridge::onEngineResult(unsigned frameIndex, const nlohmann::json& display, const nlohmann::json& events,
                                 const nlohmann::json& state) {
  handleEngineResult(frameIndex, display, events, state);
}

// Reached for failed frames as well, on the feeding thread; without a hook the event is dropped.
void EventBridge::onFrameProcessed(const engine_events::FrameProcessedEvent& event) {
  if (hooks_.onFrameProcessed) hooks_.onFrameProcessed(event);
}

nlohmann::json EventBridge::buildEngineResultEvent(unsigned frameIndex, const nlohmann::json& display,
                                                   const nlohmann::json& events, const nlohmann::json& state) {
  return nlohmann::json{{"type", "engineResult"}, {"frameIndex", frameIndex}, {"timestampMs", wallClockMs()},
                        {"display", display},     {"events", events},         {"state", state}};
}

nlohmann::json EventBridge::buildTargetWindowStateEvent(const std::string& state) {
  return nlohmann::json{{"type", "targetWindowState"}, {"state", state}, {"timestampMs", wallClockMs()}};
}

void EventBridge::handleEngineResult(unsigned frameIndex, const nlohmann::json& display,
                                     const nlohmann::json& events, const nlohmann::json& state) {
  // The atomic increment gives each push its own number: 1 is logged as info, 100 and 200 as
  // debug, 2 to 99 not at all. The count belongs to the process, so a second bridge would continue
  // it.
  const uint64_t count = ++pushedResults;
  if (count == 1) {
    TR_LOG_INFO("EventBridge::handleEngineResult",
                "engineResult 开始推送到 H5（首帧 frameIndex={}, display={}, events={}, state={}）", frameIndex,
                display.empty() ? "{}" : "非空", events.size(), state.empty() ? "{}" : "非空");
  } else if (count % 100 == 0) {
    TR_LOG_DEBUG("EventBridge::handleEngineResult", "engineResult 已推送 {} 帧（frameIndex={}）", count, frameIndex);
  }
  // Replacement characters keep a stray invalid byte from throwing on the capture thread.
  ui_->dispatchEvent(
      buildEngineResultEvent(frameIndex, display, events, state).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void EventBridge::handleTargetWindowState(const std::string& state) {
  TR_LOG_INFO("EventBridge::handleTargetWindowState", "targetWindowState 推送 H5: {}", state);
  ui_->dispatchEvent(
      buildTargetWindowStateEvent(state).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

nlohmann::json EventBridge::onSetGame(const nlohmann::json& payload) {
  // end() stands for a payload that is no object as well as for a missing member. A payload of
  // {"config":5} passes this check and is refused by the next one.
  auto config = payload.is_object() ? payload.find("config") : payload.end();
  if (!payload.is_object() || config == payload.end()) {
    TR_LOG_WARNING("EventBridge::onSetGame", "H5 setGame 参数非法（缺 config）");
    return errorReply("missing config");
  }
  if (!config->is_object()) {
    TR_LOG_WARNING("EventBridge::onSetGame", "H5 setGame 参数非法（config 不是对象）");
    return errorReply("config must be an object");
  }
  // Read for the log only; a missing or non-text id does not stop the call.
  auto id = config->find("id");
  TR_LOG_INFO("EventBridge::onSetGame", "H5 setGame 收到玩法配置（{}）",
              id != config->end() && id->is_string() ? id->get<std::string>() : std::string("(no id)"));
  // Sent on as compact text, with invalid bytes replaced instead of throwing. The call waits for
  // the session's mutex, so it can be held up by a frame the engine is working on.
  if (session_->setGame(config->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
    TR_LOG_INFO("EventBridge::onSetGame", "H5 setGame ok");
    return okReply();
  }
  // The session's own errors are JSON text, such as {"code":1,"message":"not_initialized"}, and
  // travel as a string, not as a nested object.
  const std::string error = session_->lastError();
  TR_LOG_ERROR("EventBridge::onSetGame", "H5 setGame 失败: {}", error);
  return errorReply(error);
}

nlohmann::json EventBridge::onSelectWindow(const nlohmann::json&) {
  if (!hooks_.selectWindow) {
    TR_LOG_WARNING("EventBridge::onSelectWindow", "H5 selectWindow 失败: capture hooks 未注入");
    return errorReply(kHooksNotWired);
  }
  TR_LOG_INFO("EventBridge::onSelectWindow", "H5 selectWindow 开始选窗");
  // Returns only when the user has finished picking; a cancelled pick and a failed one get the
  // same reply.
  if (!hooks_.selectWindow()) {
    TR_LOG_WARNING("EventBridge::onSelectWindow", "H5 selectWindow 取消/失败");
    return errorReply("选窗失败或已取消");
  }
  TR_LOG_INFO("EventBridge::onSelectWindow", "H5 selectWindow ok");
  nlohmann::json reply = okReply();
  if (hooks_.takeScreenshotPng) {
    // Asked for only after a successful pick, and once, because the hook hands its picture over a
    // single time. An empty picture leaves ok true and the screenshot member out.
    const std::vector<uint8_t> png = hooks_.takeScreenshotPng();
    if (png.empty()) {
      TR_LOG_WARNING("EventBridge::onSelectWindow", "选窗截图不可用（继续，不改变 ok 语义）");
    } else {
      // A data URL lets the page show the picture without another request. Base64 turns 3 bytes
      // into 4 characters, so 300000 bytes become 400000 characters.
      reply["screenshot"] = "data:image/png;base64," + base64Encode(png.data(), png.size());
      TR_LOG_INFO("EventBridge::onSelectWindow", "选窗截图已附带: {} bytes PNG", png.size());
    }
  }
  return reply;
}

nlohmann::json EventBridge::onStart(const nlohmann::json&) {
  if (!hooks_.startCapture) {
    TR_LOG_WARNING("EventBridge::onStart", "H5 start 失败: capture hooks 未注入");
    return errorReply(kHooksNotWired);
  }
  TR_LOG_INFO("EventBridge::onStart", "H5 start 请求开始捕获");
  // The hook reports only true or false, so every failure gets the same text asking for a window
  // to be picked first.
  if (!hooks_.startCapture()) {
    TR_LOG_WARNING("EventBridge::onStart", "H5 start 失败（尚未选窗或捕获启动失败；悬浮窗仅在选窗成功后显示）");
    return errorReply("请先选窗口");
  }
  TR_LOG_INFO("EventBridge::onStart", "H5 start ok");
  return okReply();
}

nlohmann::json EventBridge::onStop(const nlohmann::json&) {
  if (!hooks_.stopCapture) {
    TR_LOG_WARNING("EventBridge::onStop", "H5 stop 失败: capture hooks 未注入");
    return errorReply(kHooksNotWired);
  }
  TR_LOG_INFO("EventBridge::onStop", "H5 stop 请求停止捕获");
  // The bridge keeps no record of whether a capture is running; the hook decides what a repeated
  // stop returns.
  if (!hooks_.stopCapture()) {
    TR_LOG_ERROR("EventBridge::onStop", "H5 stop 失败");
    return errorReply("停止捕获失败");
  }
  TR_LOG_INFO("EventBridge::onStop", "H5 stop ok");
  return okReply();
}
