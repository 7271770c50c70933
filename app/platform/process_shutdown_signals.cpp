#include "process_shutdown_signals.h"

#include <csignal>
#include <utility>

#include <glib-unix.h>

ShutdownSignals::ShutdownSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  interruptSource_ = g_unix_signal_add(SIGINT, &ShutdownSignals::dispatch, this);
  terminateSource_ = g_unix_signal_add(SIGTERM, &ShutdownSignals::dispatch, this);
}

ShutdownSignals::~ShutdownSignals() {
  if (interruptSource_ != 0) g_source_remove(interruptSource_);
  if (terminateSource_ != 0) g_source_remove(terminateSource_);
}

int ShutdownSignals::dispatch(void* self) {
  static_cast<ShutdownSignals*>(self)->onSignal_();
  return G_SOURCE_CONTINUE;
}
