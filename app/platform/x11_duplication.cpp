#include "platform/x11_duplication.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/x11_composite_capture.h"
#include "platform/x11_window_state.h"

std::unique_ptr<X11Duplication> X11Duplication::create(NativeWindow window, const ScreenRect& output) {
  X11Display display = X11Display::open();
  if (!display.get()) return nullptr;
  const NativeWindow topLevel = topLevelAncestor(display.get(), window);
  if (topLevel == kNoWindow) return nullptr;
  const bool composite = compositeAvailable(display.get());
  if (composite && redirectWindowOnce(display.get(), static_cast<Window>(topLevel))) {
    // The new pixmap holds only what was on screen; covered parts come with the
    // client's repaint.
    std::this_thread::sleep_for(kRedirectRepaintPause);
  }
  return std::unique_ptr<X11Duplication>(
      new X11Duplication(std::move(display), window, topLevel, output, composite));
}

X11Duplication::X11Duplication(X11Display display, NativeWindow window, NativeWindow topLevel,
                               const ScreenRect& output, bool composite)
    : display_(std::move(display)), window_(window), topLevel_(topLevel), output_(output), composite_(composite) {}

AcquireStatus X11Duplication::acquire(const ScreenRect& boxInOutput, BgraView& view) {
  Display* display = display_.get();
  const ScreenRect area{boxInOutput.left + output_.left, boxInOutput.top + output_.top,
                        boxInOutput.right + output_.left, boxInOutput.bottom + output_.top};
  // A window manager may reparent the window (it restarted, or the window was
  // re-managed): follow its current frame.
  const NativeWindow topLevel = topLevelAncestor(display, window_);
  if (topLevel != kNoWindow && topLevel != topLevel_) {
    topLevel_ = topLevel;
    if (composite_) redirectWindowOnce(display, static_cast<Window>(topLevel_));
  }
  bool ok = composite_ && readWindowPixmap(display, static_cast<Window>(topLevel_), area, image_);
  if (!ok) {
    const Window root = DefaultRootWindow(display);
    ok = image_.read(display, root, DefaultDepth(display, DefaultScreen(display)), area.left, area.top,
                     area.width(), area.height());
  }
  if (!ok) return AcquireStatus::accessLost;
  view = BgraView{image_.data(), image_.stride(), image_.width(), image_.height()};
  return AcquireStatus::ok;
}
