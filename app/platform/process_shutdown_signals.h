// Turns SIGINT and SIGTERM into a call on the main loop's thread (the user-interface
// thread), where the program quits as if the page had asked it to. GLib delivers the
// signals through the default main context, which the user-interface host runs.
#pragma once

#include <functional>

class ShutdownSignals {
 public:
  explicit ShutdownSignals(std::function<void()> onSignal);
  ~ShutdownSignals();
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

 private:
  static int dispatch(void* self);

  std::function<void()> onSignal_;
  unsigned interruptSource_ = 0;
  unsigned terminateSource_ = 0;
};
