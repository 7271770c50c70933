// Xlib has one error handler for the whole process. Ours must drop the errors of our own
// connections and hand every other connection's error to the toolkit's handler exactly
// once, whichever of our connections installed it last. Each case runs in a process of
// its own (the handler outlives a test), on a private desktop.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/desktop_windows.h"
#include "platform/x11_display.h"
#include "platform/x11_error_trap.h"

namespace {

constexpr Window kNoSuchWindow = 0x3fffffff;

int toolkitErrors = 0;
XErrorHandler replacedByToolkit = nullptr;

// Stands for a toolkit's handler that keeps errors of its own connection to itself.
int toolkitHandler(Display*, XErrorEvent*) {
  ++toolkitErrors;
  return 0;
}

// Stands for a library that installed its handler after ours and passes errors on to
// the handler it replaced.
int forwardingToolkitHandler(Display* display, XErrorEvent* event) {
  ++toolkitErrors;
  return replacedByToolkit ? replacedByToolkit(display, event) : 0;
}

// An error on a connection that is not ours, as the toolkit's would be.
void failOnToolkitConnection(Display* toolkit) {
  XMoveWindow(toolkit, kNoSuchWindow, 10, 10);
  XSync(toolkit, False);
}

class X11ErrorHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit_ = XOpenDisplay(nullptr);
    ASSERT_NE(toolkit_, nullptr) << "needs an X display";
    toolkitErrors = 0;
  }
  void TearDown() override {
    if (toolkit_) XCloseDisplay(toolkit_);
  }
  Display* toolkit_ = nullptr;
};

// The window list's connection and a trap's used to install two handlers of ours that
// each passed foreign errors to the other, so the first toolkit error recursed until
// the stack overflowed: the program died while the user picked a window.
TEST_F(X11ErrorHandlers, ToolkitErrorReachesItsHandlerOnceAfterEveryKindOfOurConnections) {
  XSetErrorHandler(toolkitHandler);
  X11Display first = X11Display::open();
  { X11ErrorTrap trap(first.get()); }
  const auto windows = makeDesktopWindows();
  // Its request fails with BadWindow, which must not end the process.
  EXPECT_FALSE(windows->windowRect(kNoSuchWindow));
  X11Display second = X11Display::open();
  {
    X11ErrorTrap trap(second.get());
    XMoveWindow(second.get(), kNoSuchWindow, 10, 10);
    EXPECT_EQ(trap.sync(), BadWindow);
  }
  failOnToolkitConnection(toolkit_);
  EXPECT_EQ(toolkitErrors, 1);
}

TEST_F(X11ErrorHandlers, HandlerThatForwardsToOursDoesNotSendTheErrorRound) {
  X11Display ours = X11Display::open();
  { X11ErrorTrap trap(ours.get()); }
  replacedByToolkit = XSetErrorHandler(forwardingToolkitHandler);
  // Ours goes back in front of the library's, which forwards to ours.
  { X11ErrorTrap trap(ours.get()); }
  failOnToolkitConnection(toolkit_);
  EXPECT_EQ(toolkitErrors, 1);
}

}  // namespace
