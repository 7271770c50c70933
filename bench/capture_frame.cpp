// Capture cost on a real X server: one 1920 x 1080 frame of a window through its
// Composite pixmap and MIT-SHM, converted to the B, G, R picture the engine gets; and
// the frame source's share of one CPU while it captures at 15 frames a second.
// Needs a display: tests/support/desktop-session.sh build/release/bench/bench_capture_frame
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "capture/bgra_to_bgr.h"
#include "capture/desktop_duplication_source.h"
#include "platform/x11_duplication.h"

namespace {

// A full-screen window of this process showing a fixed noise picture, repainted on
// every exposure by a thread of its own (with its own connection).
class BenchWindow {
 public:
  // Leaves display_ null when no connection opens; no thread is started then, so callers must
  // check ok() before using window().
  BenchWindow(int width, int height) : width_(width), height_(height) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps a window manager from moving, resizing or framing the window, so it
    // stays at 0,0 in the requested size. With no background pixmap the server paints nothing of
    // its own before the Expose handler draws.
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask,
                            &attributes);
    pixels_.resize(static_cast<size_t>(width) * height * 4);
    // The fixed start value gives the same noise in every run; each byte is the top eight bits of
    // a 32-bit state that wraps on overflow.
    uint32_t state = 12345;
    for (auto& byte : pixels_) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<char>(state >> 24);
    }
    // The image borrows the bytes of pixels_, so the vector must not be resized after this. A row
    // is width * 4 bytes, 7680 for a width of 1920.
    image_ = XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap, 0,
                          pixels_.data(), width, height, 32, width * 4);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XMapRaised(display_, window_);
    XSync(display_, False);
    // Started last, since the thread uses display_, gc_ and image_, and the constructor makes no
    // Xlib call after this. The sleep leaves time for the first Expose to be painted.
    pump_ = std::thread([this] { pumpEvents(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  ~BenchWindow() {
    if (!display_) return;
    // The thread has to be joined before the things it draws with are released. When idle it wakes
    // from poll after 20 ms at the latest and sees the flag.
    stop_ = true;
    pump_.join();
    // XDestroyImage would also free the data pointer, but these bytes belong to pixels_.
    image_->data = nullptr;
    XDestroyImage(image_);
    XFreeGC(display_, gc_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  bool ok() const { return display_ != nullptr; }
  NativeWindow window() const { return window_; }

 private:
  void pumpEvents() {
    while (!stop_) {
      // Drained before polling, because events Xlib has already read into its own queue would not
      // wake poll on the socket.
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == Expose) {
          const auto& e = event.xexpose;
          XPutImage(display_, window_, gc_, image_, e.x, e.y, e.x, e.y, e.width, e.height);
        }
      }
      XFlush(display_);
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 20);
    }
  }

  int width_, height_;
  Display* display_ = nullptr;
  Window window_ = None;
  XImage* image_ = nullptr;
  GC gc_ = nullptr;
  std::vector<char> pixels_;
  std::thread pump_;
  std::atomic<bool> stop_{false};
};

void BM_CaptureFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  BenchWindow window(width, height);
  if (!window.ok()) {
    state.SkipWithError("no X display: run under tests/support/desktop-session.sh");
    return;
  }
  auto duplication = X11Duplication::create(window.window(), {0, 0, width, height});
  const ScreenRect box{0, 0, width, height};
  for (auto _ : state) {
    BgraView view;
    if (duplication->acquire(box, view) != AcquireStatus::ok) {
      state.SkipWithError("capture failed");
      return;
    }
    // Converted inside the timed loop, so the reported time is acquire plus conversion.
    cv::Mat picture = bgraToBgrMat(view.data, view.stride, view.width, view.height);
    benchmark::DoNotOptimize(picture.data);
  }
}
BENCHMARK(BM_CaptureFrame)->Args({1920, 1080})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// CPU time summed over all threads of the process, so the window's event thread is counted as
// well.
double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

// The engine's usual answer asks for 66 ms, about 15 frames a second; the callback
// does no engine work, so the share is the capture's own.
void BM_FrameSourceCpuShareAt15Fps(benchmark::State& state) {
  BenchWindow window(1920, 1080);
  if (!window.ok()) {
    state.SkipWithError("no X display: run under tests/support/desktop-session.sh");
    return;
  }
  const NativeWindow target = window.window();
  DesktopDuplicationSource source(nullptr, [target] { return target; });
  std::atomic<int> frames{0};
  engine_events::FrameProcessedEvent reply;
  reply.ok = true;
  // A 66 ms delay allows at most 1000 / 66, or about 15.2, frames a second.
  reply.nextFrameDelayMs = 66;
  source.setFrameCallback([&](const cv::Mat&) {
    ++frames;
    source.onFrameProcessed(reply);
  });
  if (!source.selectTargetWindow(0)) {
    state.SkipWithError("selection failed");
    return;
  }
  double cpu = 0, wall = 0;
  int counted = 0;
  for (auto _ : state) {
    frames = 0;
    // CPU and wall time are read around the same span, with start and stop inside it, so their
    // ratio is a fair share.
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    source.start();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    source.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    cpu += processCpuSeconds() - cpuBefore;
    wall += seconds;
    counted += frames;
    state.SetIterationTime(seconds);
  }
  source.stopWindowStateMonitor();
  // Share of one CPU: 0.3 s of CPU time over 3 s of wall time gives 10 percent, and several busy
  // threads could push it above 100.
  state.counters["cpu_share_percent"] = 100.0 * cpu / wall;
  state.counters["frames_per_second"] = counted / wall;
}
BENCHMARK(BM_FrameSourceCpuShareAt15Fps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
