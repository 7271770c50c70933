// In-process stand-ins for the frame source and the user-interface host that write what
// happens to them into the order log. They are never part of the program.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application_parts.h"
#include "scripted_engine.h"

class DoubleFrameSource final : public IAppFrameSource {
 public:
  ~DoubleFrameSource() override;

  bool start() override;
  void stop() override;
  bool selectTargetWindow(int reserved) override;
  void setFrameCallback(std::function<void(const cv::Mat&)> callback) override;
  void setTargetClosedCallback(std::function<void()> callback) override;
  void onFrameProcessed(const engine_events::FrameProcessedEvent& event) override;
  void setWindowStateCallback(std::function<void(const std::string&)> callback) override;
  void stopWindowStateMonitor() override;
  std::vector<uint8_t> captureScreenshotPng() override;
  NativeWindow targetWindow() const override { return target; }

  // Delivers a picture as the capture thread would.
  void deliverFrame(const cv::Mat& frame);
  void reportWindowState(const std::string& state);

  // Script.
  bool pickSucceeds = true;
  NativeWindow windowPicked = 0x4200001;
  std::vector<uint8_t> screenshotPng;
  bool startSucceeds = true;
  // Models a frame still in flight when capture stops: it completes inside stop().
  bool frameInFlightAtStop = false;

  NativeWindow target = kNoWindow;
  bool running = false;
  std::vector<engine_events::FrameProcessedEvent> events;

 private:
  std::function<void(const cv::Mat&)> frameCallback_;
  std::function<void(const std::string&)> windowStateCallback_;
};

class DoubleUiHost final : public IAppUiHost {
 public:
  ~DoubleUiHost() override;

  bool init(const UiConfig& config) override;
  // Runs the scripted `duringRun`, then (when `loopUntilQuit`) the default GLib main
  // context until quit(), as the real host's loop would.
  void run() override;
  void dispatchEvent(std::string message) override;
  void registerHandler(std::string name, UiRequestHandler handler) override;
  void registerSharedHandler(std::string name, UiRequestHandler handler) override;
  void showOverlay(bool visible) override;
  void setOverlaySize(int, int) override {}
  void setOverlayAlwaysOnTop(bool) override {}
  void setMainWindowSize(int, int) override {}
  void minimizeMainWindow() override {}
  void quit() override;
  void setQuitHandler(std::function<void()> handler) override;
  void hideOwnWindows() override;
  void unhideMainWindow() override;
  void attachOverlay(NativeWindow target) override;

  // What the page call "quit" does: the quit handler, then quit.
  void pageQuit();
  nlohmann::json pageCall(const std::string& name, const nlohmann::json& payload = nlohmann::json::object());

  // Script.
  bool initSucceeds = true;
  bool loopUntilQuit = false;
  std::function<void()> duringRun;

  UiConfig config;
  // The functions the overlay may call too.
  std::vector<std::string> sharedNames;
  std::vector<std::string> dispatched;
  NativeWindow attachedTarget = kNoWindow;

 private:
  std::map<std::string, UiRequestHandler> handlers_;
  std::function<void()> quitHandler_;
  std::atomic<bool> quitRequested_{false};
};

class DoubleApplicationParts final : public IApplicationParts {
 public:
  const EngineApi& engineApi() override { return scriptedEngineApi(); }
  unsigned hardwareConcurrency() override { return reportedProcessors; }
  std::unique_ptr<IAppFrameSource> createFrameSource() override;
  std::unique_ptr<IAppUiHost> createUiHost() override;
  std::unique_ptr<ISessionSecretStore> openSessionStore() override;
  void showStartupError(const std::string& text) override { startupErrors.push_back(text); }

  unsigned reportedProcessors = 8;
  // Applied to the doubles as they are created.
  std::function<void(DoubleFrameSource&)> prepareSource;
  std::function<void(DoubleUiHost&)> prepareUi;

  // Valid only while runApplication runs.
  DoubleFrameSource* source = nullptr;
  DoubleUiHost* ui = nullptr;
  std::vector<std::string> startupErrors;
};
