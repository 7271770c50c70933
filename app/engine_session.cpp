/*
 * Turns captured pictures into engine calls and engine replies into callbacks. init must succeed
 * before setGame, and both before feed reaches the engine; until then each call fails and leaves a
 * JSON error text behind. feed converts the picture outside the mutex, calls the engine and reads
 * its reply inside it, then publishes the pacing event and, for a good result, the result itself.
 * The last error is shared by these calls, and a successful one clears it.
 */
#include "engine_session.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "common/log.h"

namespace engine_session_errors {
// Used when the engine gives no text of its own: code 3 yields {"code":3,"message":"init_failed"}.
std::string initFailed(int code) {
  return R"({"code":)" + std::to_string(code) + R"(,"message":"init_failed"})";
}
std::string setGameFailed(int code) {
  return R"({"code":)" + std::to_string(code) + R"(,"message":"set_game_failed"})";
}
}  // namespace engine_session_errors

namespace {

namespace errors = engine_session_errors;

constexpr int32_t kFailedFrameDelayMs = 100;
// Applies to a good result without a numeric delay; 66 ms is about 15 frames a second.
constexpr int32_t kAbsentDelayMs = 66;
constexpr int32_t kMinDelayMs = 1;
constexpr int32_t kMaxDelayMs = 1000;

int64_t wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The start point is taken at the first self-stamped frame, so that frame is stamped 0.
int64_t monotonicFrameStampMs() {
  // The steady clock cannot step back when the system time is set, so later stamps are never
  // smaller.
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

// The engine always writes numbers; anything else counts as absent.
uint32_t readFrameIndex(const nlohmann::json& result) {
  auto it = result.find("frameIndex");
  if (it == result.end() || !it->is_number()) return 0;
  return it->get<uint32_t>();
}

int32_t readClampedDelay(const nlohmann::json& result) {
  auto it = result.find("nextFrameDelayMs");
  if (it == result.end() || !it->is_number()) return kAbsentDelayMs;
  // Clamped in a wide type so a huge value cannot wrap into a small one.
  if (it->is_number_unsigned()) {
    const uint64_t requested = it->get<uint64_t>();
    // 0 gives 1, 40 stays 40 and 5000 gives 1000.
    return requested == 0 ? kMinDelayMs : static_cast<int32_t>(std::min<uint64_t>(requested, kMaxDelayMs));
  }
  if (it->is_number_integer()) {
    return static_cast<int32_t>(std::clamp<int64_t>(it->get<int64_t>(), kMinDelayMs, kMaxDelayMs));
  }
  // Clamped before the cast, which then drops the fraction: 16.7 gives 16.
  return static_cast<int32_t>(std::clamp(it->get<double>(), double{kMinDelayMs}, double{kMaxDelayMs}));
}

// A member of the wrong kind counts as missing, so the result callback can rely on display and
// state being objects and events being an array.
nlohmann::json memberOr(const nlohmann::json& result, const char* key, bool wantObject, nlohmann::json fallback) {
  auto it = result.find(key);
  if (it == result.end()) return fallback;
  if (wantObject ? it->is_object() : it->is_array()) return *it;
  return fallback;
}

// BGR and BGRA pictures become RGBA; any other type gives an empty picture.
cv::Mat toRgba(const cv::Mat& frame) {
  cv::Mat rgba;
  if (frame.type() == CV_8UC3) {
    cv::cvtColor(frame, rgba, cv::COLOR_BGR2RGBA);
  } else if (frame.type() == CV_8UC4) {
    cv::cvtColor(frame, rgba, cv::COLOR_BGRA2RGBA);
  }
  return rgba;
}

}  // namespace

// The table is kept by reference and must outlive the session. A null handle from create is not
// reported here but by init.
EngineSession::EngineSession(const EngineApi& api) : api_(api), handle_(api.create()) {}

// Takes no lock, so no other thread may still be using the session.
EngineSession::~EngineSession() {
  onResult_ = nullptr;
  onFrameProcessed_ = nullptr;
  lastError_.clear();
  if (handle_ != nullptr) api_.destroy(handle_);
}

// Takes ownership of the text; null gives an empty string and freeString is not called.
std::string EngineSession::takeEngineString(char* text) {
  // Released at once, also when the copy throws.
  std::unique_ptr<char, void (*)(char*)> owner(text, api_.freeString);
  return owner ? std::string(owner.get()) : std::string();
}

std::string EngineSession::engineLastError() { return takeEngineString(api_.lastError(handle_)); }

bool EngineSession::init(const std::string& engineConfigJson) {
  std::lock_guard lock(mutex_);
  if (handle_ == nullptr) {
    lastError_ = errors::kEngineCreateFailed;
    return false;
  }
  const int rc = api_.init(handle_, engineConfigJson.c_str());
  if (rc != 0) {
    lastError_ = engineLastError();
    if (lastError_.empty()) lastError_ = errors::initFailed(rc);
    // A failed repeat of init also closes the session to setGame and feed until init succeeds
    // again.
    initialised_ = false;
    TR_LOG_ERROR("EngineSession::init", "tallyrig_init 失败: code={} {}", rc, lastError_);
    return false;
  }
  initialised_ = true;
  lastError_.clear();
  TR_LOG_INFO("EngineSession::init", "tallyrig_init ok（模型/OCR 已加载）");
  return true;
}

bool EngineSession::setGame(const std::string& gameConfigJson) {
  // Parsed before the lock, so a malformed text never waits for a frame in progress.
  const nlohmann::json parsed = nlohmann::json::parse(gameConfigJson, nullptr, false);
  if (!parsed.is_object()) {
    std::lock_guard lock(mutex_);
    lastError_ = errors::kInvalidJson;
    return false;
  }
  std::lock_guard lock(mutex_);
  if (!initialised_) {
    lastError_ = errors::kNotInitialized;
    return false;
  }
  // The engine gets the caller's text unchanged; the parsed copy served only as a check.
  const int rc = api_.setGame(handle_, gameConfigJson.c_str());
  // A refusal leaves gameSet_ as it was, so after an earlier success frames are still fed.
  if (rc != 0) {
    lastError_ = engineLastError();
    if (lastError_.empty()) lastError_ = errors::setGameFailed(rc);
    TR_LOG_ERROR("EngineSession::setGame", "tallyrig_set_game 失败: code={} {}", rc, lastError_);
    return false;
  }
  gameSet_ = true;
  lastError_.clear();
  TR_LOG_INFO("EngineSession::setGame", "tallyrig_set_game ok（玩法已热切换，帧号归零）");
  return true;
}

// An empty picture or an unsupported pixel type returns false at once, with no event and the last
// error unchanged.
bool EngineSession::feed(const cv::Mat& frame, int64_t timestampMs) {
  if (frame.empty()) return false;
  const cv::Mat rgba = toRgba(frame);
  if (rgba.empty()) return false;

  tallyrig_frame engineFrame{};
  // Points into rgba without copying, so rgba has to stay alive until the engine call returns.
  engineFrame.pixels = rgba.ptr<uint8_t>(0);
  engineFrame.width = rgba.cols;
  engineFrame.height = rgba.rows;
  // The stride is in bytes: 1920 RGBA pixels take 7680.
  engineFrame.rowStride = static_cast<int32_t>(rgba.step[0]);
  engineFrame.timestampMs = timestampMs >= 0 ? timestampMs : monotonicFrameStampMs();

  nlohmann::json display = nlohmann::json::object();
  nlohmann::json events = nlohmann::json::array();
  nlohmann::json state = nlohmann::json::object();
  bool ok = false;
  uint32_t frameIndex = 0;
  int32_t delayMs = kFailedFrameDelayMs;
  ResultCallback resultCallback;
  FrameProcessedCallback frameProcessedCallback;
  {
    std::lock_guard lock(mutex_);
    if (initialised_ && gameSet_) {
      char* text = api_.feed(handle_, &engineFrame);
      if (text != nullptr) {
        // With exceptions off, malformed text yields a discarded value, which fails the object
        // test below.
        const nlohmann::json result = nlohmann::json::parse(takeEngineString(text), nullptr, false);
        if (result.is_object()) {
          ok = true;
          frameIndex = readFrameIndex(result);
          delayMs = readClampedDelay(result);
          display = memberOr(result, "display", true, std::move(display));
          events = memberOr(result, "events", false, std::move(events));
          state = memberOr(result, "state", true, std::move(state));
          lastError_.clear();
        } else {
          lastError_ = errors::kInvalidResultJson;
        }
      } else {
        lastError_ = engineLastError();
        if (lastError_.empty()) lastError_ = errors::kFeedFailed;
      }
    } else {
      lastError_ = errors::kNotReady;
    }
    // Copied under the lock and called after it, so a callback may call lastError or setGame
    // without deadlocking on this non-recursive mutex.
    resultCallback = onResult_;
    frameProcessedCallback = onFrameProcessed_;
  }

  // Sent for failed and not-ready frames too, and before the result, so pacing does not wait for
  // the result to be handled.
  if (frameProcessedCallback) {
    engine_events::FrameProcessedEvent event;
    event.timestampMs = wallClockMs();
    event.frameIndex = static_cast<int32_t>(frameIndex);
    event.ok = ok;
    event.nextFrameDelayMs = ok ? delayMs : kFailedFrameDelayMs;
    frameProcessedCallback(event);
  }
  if (ok && resultCallback) resultCallback(frameIndex, display, events, state);
  return ok;
}

std::string EngineSession::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

void EngineSession::setResultCallback(ResultCallback callback) {
  std::lock_guard lock(mutex_);
  onResult_ = std::move(callback);
}

void EngineSession::setFrameProcessedCallback(FrameProcessedCallback callback) {
  std::lock_guard lock(mutex_);
  onFrameProcessed_ = std::move(callback);
}
