// The application's user-interface host: the main window and the overlay window with
// their embedded pages. Every page-callable function runs on the user-interface thread
// (the thread inside run()); the other operations may be called from any thread and
// post their work to it.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

struct UiConfig {
  std::string title;     // UTF-8 title of the main window
  std::string homeUrl;   // page of the main window, under "saucer://embedded/"
  std::string overlayUrl;  // page of the overlay window, under "saucer://embedded/"
  bool overlayEnabled = true;  // whether the overlay window is created
  std::string serviceHost;     // the service both pages talk to; empty: the pages' own default
};

// A page-callable function: the parsed payload in, the reply object out.
using UiRequestHandler = std::function<nlohmann::json(const nlohmann::json& payload)>;

class IUiBackend {
 public:
  virtual ~IUiBackend() = default;

  virtual bool init(const UiConfig& config) = 0;
  // Runs the user-interface loop on the calling thread until quit().
  virtual void run() = 0;
  // Runs window.tallyrig.dispatch(<message as a string literal>) in the overlay page
  // (the main page when there is no overlay); nothing before the host is ready.
  virtual void dispatchEvent(std::string message) = 0;
  // Stores or replaces the page-callable function of that name; only the main page may
  // call it. Either register takes effect for the windows init() and run() build next.
  virtual void registerHandler(std::string name, UiRequestHandler handler) = 0;
  // The same for a function both pages may call (the overlay reads the login through it).
  virtual void registerSharedHandler(std::string name, UiRequestHandler handler) = 0;
  virtual void showOverlay(bool visible) = 0;
  virtual void setOverlaySize(int width, int height) = 0;
  virtual void setOverlayAlwaysOnTop(bool onTop) = 0;
  virtual void setMainWindowSize(int width, int height) = 0;
  virtual void minimizeMainWindow() = 0;
  virtual void quit() = 0;
};
