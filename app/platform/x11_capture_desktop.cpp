#include "platform/x11_capture_desktop.h"

#include <chrono>
#include <thread>

#include <opencv2/core.hpp>

#include "platform/x11_composite_capture.h"
#include "platform/x11_display.h"
#include "platform/x11_duplication.h"
#include "platform/x11_monitors.h"
#include "platform/x11_shm_image.h"
#include "platform/x11_window_state.h"

namespace {

class X11CaptureDesktop : public ICaptureDesktop {
 public:
  bool openDevice() override { return threadDisplay() != nullptr; }

  WindowCaptureState queryWindow(NativeWindow window) override {
    const X11WindowState state = readWindowState(threadDisplay(), window);
    return {state.exists, state.viewable, state.minimized, state.otherDesktop, state.frame};
  }

  std::optional<ScreenRect> monitorOf(NativeWindow window) override {
    Display* display = threadDisplay();
    const X11WindowState state = readWindowState(display, window);
    if (!state.exists || !state.frame) return std::nullopt;
    return nearestMonitor(listMonitors(display), *state.frame);
  }

  std::unique_ptr<IDesktopDuplication> duplicateOutput(NativeWindow window) override {
    const auto monitor = monitorOf(window);
    if (!monitor) return nullptr;
    return X11Duplication::create(window, *monitor);
  }

  cv::Mat renderWindow(NativeWindow window, const ScreenRect& area) override {
    Display* display = threadDisplay();
    if (!display || area.empty() || !compositeAvailable(display)) return {};
    const auto topLevel = static_cast<Window>(topLevelAncestor(display, window));
    if (topLevel == None) return {};
    if (redirectWindowOnce(display, topLevel)) std::this_thread::sleep_for(kRedirectRepaintPause);
    X11ShmImage image;
    if (!readWindowPixmap(display, topLevel, area, image)) return {};
    cv::Mat bgr(image.height(), image.width(), CV_8UC3);
    const cv::Mat bgra(image.height(), image.width(), CV_8UC4, const_cast<uint8_t*>(image.data()),
                       static_cast<size_t>(image.stride()));
    cv::mixChannels(&bgra, 1, &bgr, 1, std::vector<int>{0, 0, 1, 1, 2, 2}.data(), 3);
    return bgr;
  }
};

}  // namespace

std::shared_ptr<ICaptureDesktop> makeX11CaptureDesktop() { return std::make_shared<X11CaptureDesktop>(); }
