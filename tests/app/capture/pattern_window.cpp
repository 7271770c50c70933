// A test window for the capture's desktop tests: shows the capture pattern of a seed
// (tests/support/synthetic_frame.h) in its client area and repaints it on every
// exposure. Prints "window <id>" once the pattern is on screen, reads "move X Y" lines
// on standard input and ends when standard input closes.
//   pattern_window --title T --x X --y Y --width W --height H --seed S [--override-redirect]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/synthetic_frame.h"

namespace {

struct Options {
  std::string title = "TallyRig pattern window";
  int x = 100, y = 100, width = 320, height = 240;
  uint32_t seed = 1;
  bool overrideRedirect = false;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--override-redirect") {
      options.overrideRedirect = true;
      continue;
    }
    if (arg == "--title") options.title = value;
    else if (arg == "--x") options.x = std::atoi(value);
    else if (arg == "--y") options.y = std::atoi(value);
    else if (arg == "--width") options.width = std::atoi(value);
    else if (arg == "--height") options.height = std::atoi(value);
    else if (arg == "--seed") options.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    ++i;
  }
  return options;
}

// The pattern in the server's 32-bit pixel layout: B, G, R, unused.
std::vector<char> patternPixels(const Options& options) {
  tallyrig::testing::SyntheticFrame frame(options.width, options.height, {0, 0, 0});
  frame.drawCapturePattern(options.seed);
  std::vector<char> pixels(static_cast<size_t>(options.width) * options.height * 4);
  const uint8_t* rgba = frame.pixels();
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<char>(rgba[i + 2]);
    pixels[i + 1] = static_cast<char>(rgba[i + 1]);
    pixels[i + 2] = static_cast<char>(rgba[i]);
    pixels[i + 3] = 0;
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "pattern_window: no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = options.overrideRedirect ? True : False;
  attributes.background_pixmap = None;
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), options.x, options.y, options.width,
                                      options.height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
  XStoreName(display, window, options.title.c_str());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(options.title.data()), static_cast<int>(options.title.size()));
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PMinSize | PMaxSize;
  hints.x = options.x, hints.y = options.y;
  hints.width = hints.min_width = hints.max_width = options.width;
  hints.height = hints.min_height = hints.max_height = options.height;
  XSetWMNormalHints(display, window, &hints);

  std::vector<char> pixels = patternPixels(options);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                               pixels.data(), options.width, options.height, 32, options.width * 4);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XMapWindow(display, window);
  XFlush(display);

  bool announced = false;
  std::string input;
  while (true) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == Expose) {
        const auto& e = event.xexpose;
        XPutImage(display, window, gc, image, e.x, e.y, e.x, e.y, e.width, e.height);
        if (!announced && e.count == 0) {
          XSync(display, False);
          std::printf("window %lu\n", window);
          std::fflush(stdout);
          announced = true;
        }
      }
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, 1000) < 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char buffer[256];
      const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
      if (count <= 0) break;
      input.append(buffer, static_cast<size_t>(count));
      for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        int x = 0, y = 0;
        if (std::sscanf(input.c_str(), "move %d %d", &x, &y) == 2) {
          XMoveWindow(display, window, x, y);
          XSync(display, False);
          std::printf("moved\n");
          std::fflush(stdout);
        }
      }
    }
  }
  image->data = nullptr;
  XDestroyImage(image);
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return 0;
}
