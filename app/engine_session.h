// The application's single owner of one engine handle. Every engine call runs under one
// mutex, so start-up (main thread), "setGame" (user-interface thread) and frames
// (capture thread) never enter the engine at once. Captured BGR/BGRA pictures become the
// engine's RGBA frames; every fed frame publishes a frame-processed event that paces the
// capture and, on success, hands display, events and state to the result callback. The
// callbacks run on the feeding thread after the mutex is released.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>
#include <opencv2/core/mat.hpp>

#include "engine_api.h"
#include "engine_events.h"

class EngineSession {
 public:
  using ResultCallback = std::function<void(unsigned frameIndex, const nlohmann::json& display,
                                            const nlohmann::json& events, const nlohmann::json& state)>;
  using FrameProcessedCallback = std::function<void(const engine_events::FrameProcessedEvent&)>;

  explicit EngineSession(const EngineApi& api = linkedEngineApi());
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  bool init(const std::string& engineConfigJson);
  bool setGame(const std::string& gameConfigJson);
  // A negative timestamp asks the session to stamp the frame from the monotonic clock.
  bool feed(const cv::Mat& frame, int64_t timestampMs);

  std::string lastError() const;

  void setResultCallback(ResultCallback callback);
  void setFrameProcessedCallback(FrameProcessedCallback callback);

 private:
  // Called only while the mutex is held.
  std::string engineLastError();
  std::string takeEngineString(char* text);

  const EngineApi& api_;
  mutable std::mutex mutex_;
  tallyrig_handle* handle_ = nullptr;
  bool initialised_ = false;
  bool gameSet_ = false;
  std::string lastError_;
  ResultCallback onResult_;
  FrameProcessedCallback onFrameProcessed_;
};

namespace engine_session_errors {
inline constexpr const char* kEngineCreateFailed = R"({"code":-1,"message":"engine_create_failed"})";
inline constexpr const char* kInvalidJson = R"({"code":2,"message":"invalid_json"})";
inline constexpr const char* kNotInitialized = R"({"code":1,"message":"not_initialized"})";
inline constexpr const char* kNotReady = R"({"code":8,"message":"not_ready"})";
inline constexpr const char* kFeedFailed = R"({"code":8,"message":"feed_failed"})";
inline constexpr const char* kInvalidResultJson = R"({"code":2,"message":"invalid_result_json"})";
std::string initFailed(int code);
std::string setGameFailed(int code);
}  // namespace engine_session_errors
