// Connects the pages with the engine session and the capture: the page calls "setGame",
// "selectWindow", "start" and "stop" become session calls and capture actions with
// fixed replies, and every frame result and game-window state change becomes an
// "engineResult" or "targetWindowState" message for the pages. The bridge takes no lock:
// its hooks are written once before attach, and dispatchEvent may be called from any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "capture_hooks.h"
#include "engine_session.h"
#include "ui/ui_backend.h"

class EventBridge {
 public:
  EventBridge(EngineSession* session, IUiBackend* ui);
  EventBridge(const EventBridge&) = delete;
  EventBridge& operator=(const EventBridge&) = delete;

  void setCaptureHooks(CaptureHooks hooks);
  // Session callbacks first, then the four page calls.
  void attach();
  // Clears the session callbacks; the page calls stay registered with the host.
  void detach();

  void handleEngineResult(unsigned frameIndex, const nlohmann::json& display, const nlohmann::json& events,
                          const nlohmann::json& state);
  void handleTargetWindowState(const std::string& state);

  static nlohmann::json buildEngineResultEvent(unsigned frameIndex, const nlohmann::json& display,
                                               const nlohmann::json& events, const nlohmann::json& state);
  static nlohmann::json buildTargetWindowStateEvent(const std::string& state);

  nlohmann::json onSetGame(const nlohmann::json& payload);
  nlohmann::json onSelectWindow(const nlohmann::json& payload);
  nlohmann::json onStart(const nlohmann::json& payload);
  nlohmann::json onStop(const nlohmann::json& payload);

 private:
  void onEngineResult(unsigned frameIndex, const nlohmann::json& display, const nlohmann::json& events,
                      const nlohmann::json& state);
  void onFrameProcessed(const engine_events::FrameProcessedEvent& event);

  EngineSession* session_;
  IUiBackend* ui_;
  CaptureHooks hooks_;
};
