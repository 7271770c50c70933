// Runs the real UI host with the embedded test pages (or the program's own pages) on the
// test's virtual desktop. The host's loop runs on the test's main thread; the test's
// script runs on a driver thread and talks to the main test page through dispatched
// commands, which the page answers through the registered function "report". The overlay
// test page answers through openExternal, whose launcher is replaced here. Any page can
// be asked for the value of an expression (evaluate).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/saucer_webview2_backend.h"

class RecordingUrlLauncher final : public ExternalUrlLauncher {
 public:
  OpenUrlResult open(const std::string& url) override;
  std::vector<std::string> urls();
  // Waits for an opened address that starts with `prefix` and returns it ("" on timeout).
  std::string waitFor(const std::string& prefix, int timeoutMs = 10000, size_t skip = 0);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> urls_;
};

enum class HarnessPages { Test, Program };
enum class PageWindow { Main, Overlay };

class UiHostHarness {
 public:
  // The program's pages start from empty page storage of their own.
  explicit UiHostHarness(bool overlayEnabled = true, HarnessPages pages = HarnessPages::Test);

  // Registers the test's handlers, runs init and the loop with `script` on a driver thread;
  // the host quits when the script returns. False when init fails.
  bool run(const std::function<void(UiHostHarness&)>& script);

  // Waits for a report matching `match`; a null object on timeout.
  nlohmann::json waitReport(const std::function<bool(const nlohmann::json&)>& match, int timeoutMs = 10000);
  nlohmann::json waitKind(const std::string& kind, int timeoutMs = 10000);
  std::vector<nlohmann::json> reports();
  // Sends a test command to the main page and waits for its report (matched by id).
  nlohmann::json command(nlohmann::json command, int timeoutMs = 10000);
  // Sends a test command to the main page without waiting; returns its id.
  int send(nlohmann::json command);
  // Calls a page function from the main page and returns its reply text ("missing" if absent).
  std::string callFromPage(const std::string& name, const std::string& payload);
  // The JSON value of a JavaScript expression (awaited when a promise) in that page;
  // {"error": text} when it throws, null on timeout.
  nlohmann::json evaluate(PageWindow window, const std::string& expression, int timeoutMs = 10000);
  // Evaluates until the value is true, at most `timeoutMs`.
  bool waitUntil(PageWindow window, const std::string& expression, int timeoutMs = 15000);
  // Runs `task` on the user-interface thread and waits for it.
  void onUiThread(const std::function<void()>& task);

  SaucerWebView2Backend& backend() { return backend_; }
  RecordingUrlLauncher& launcher() { return *launcher_; }
  UiConfig config;

 private:
  std::shared_ptr<RecordingUrlLauncher> launcher_;
  SaucerWebView2Backend backend_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<nlohmann::json> reports_;
  int nextId_ = 1;
  int nextId();
};

std::string percentDecode(const std::string& text);
