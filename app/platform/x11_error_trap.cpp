#include "platform/x11_error_trap.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex trapMutex;
XErrorHandler chainedHandler = nullptr;
std::vector<Display*> ownDisplays;  // a handful at most: one per thread

thread_local Display* activeDisplay = nullptr;
thread_local int* activeSink = nullptr;
// Set while an error is with the chained handler: a handler that forwards to the one it
// replaced (ours) would otherwise send the error round until the stack runs out.
thread_local bool forwarding = false;

int trapHandler(Display* display, XErrorEvent* event) {
  if (display == activeDisplay && activeSink) {
    if (*activeSink == 0) *activeSink = event->error_code;
    return 0;
  }
  XErrorHandler chained = nullptr;
  {
    std::lock_guard lock(trapMutex);
    if (std::find(ownDisplays.begin(), ownDisplays.end(), display) != ownDisplays.end()) return 0;
    chained = chainedHandler;
  }
  if (!chained || forwarding) return 0;
  forwarding = true;
  const int result = chained(display, event);
  forwarding = false;
  return result;
}

// A toolkit initialised after us replaces the process-wide handler; put ours back in
// front of it and keep it as the one to forward other connections' errors to.
void installTrapHandler() {
  std::lock_guard lock(trapMutex);
  XErrorHandler previous = XSetErrorHandler(trapHandler);
  if (previous != trapHandler) chainedHandler = previous;
}

}  // namespace

void registerTrappedDisplay(Display* display) {
  {
    std::lock_guard lock(trapMutex);
    ownDisplays.push_back(display);
  }
  installTrapHandler();
}

void unregisterTrappedDisplay(Display* display) {
  std::lock_guard lock(trapMutex);
  std::erase(ownDisplays, display);
}

X11ErrorTrap::X11ErrorTrap(Display* display)
    : display_(display), outerDisplay_(activeDisplay), outerSink_(activeSink) {
  installTrapHandler();
  // Errors of earlier requests belong to no trap.
  XSync(display_, False);
  activeDisplay = display_;
  activeSink = &errorCode_;
}

int X11ErrorTrap::sync() {
  XSync(display_, False);
  return errorCode_;
}

X11ErrorTrap::~X11ErrorTrap() {
  XSync(display_, False);
  activeDisplay = outerDisplay_;
  activeSink = outerSink_;
}
