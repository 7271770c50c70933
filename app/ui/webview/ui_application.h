// The GTK application the two windows live in: one main loop on the thread that calls
// run(); post() and quit() may be called from any thread.
#pragma once

#include <functional>
#include <memory>

class UiApplication {
 public:
  UiApplication();
  // Tasks still queued when the application goes are dropped unrun.
  ~UiApplication();
  UiApplication(const UiApplication&) = delete;
  UiApplication& operator=(const UiApplication&) = delete;

  // Connects to the display; false when GTK cannot start (no display, for instance).
  static bool initToolkit();

  // Runs `onStart` on the loop, then the loop until quit().
  void run(std::function<void()> onStart);
  // Runs `task` on the user-interface thread.
  void post(std::function<void()> task);
  void quit();

 private:
  std::shared_ptr<bool> alive_;
};
