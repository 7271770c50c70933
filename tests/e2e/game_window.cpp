// A stand-in game window for the whole-program run: shows the drawn Doudizhu hand of
// doudizhu_table.h at 15 frames a second. Until told, it shows the dealt hand; on
// standard input "play" plays the hand once, "loop" plays it over and over. Prints
// "window <id>" once on screen and "play <n> <wall-clock ms>" when play n first shows.
// Ends when standard input closes or the window is closed.
//   tallyrig_game_window [--x X] [--y Y]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doudizhu_table.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFramePeriod = std::chrono::microseconds(1000000 / 15);

long long wallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The frame in the server's 32-bit pixel layout: B, G, R, unused.
void toServerPixels(const tallyrig::testing::SyntheticFrame& frame, std::vector<char>& pixels) {
  const uint8_t* rgba = frame.pixels();
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<char>(rgba[i + 2]);
    pixels[i + 1] = static_cast<char>(rgba[i + 1]);
    pixels[i + 2] = static_cast<char>(rgba[i]);
    pixels[i + 3] = 0;
  }
}

struct Timeline {
  bool playing = false;
  bool looping = false;
  int index = 0;

  void command(const std::string& line) {
    if (line == "play" || line == "loop") {
      playing = true;
      looping = line == "loop";
      index = 0;
    }
  }

  // The frame to show now; moves on one frame.
  int next() {
    if (!playing) return 0;
    const int shown = index;
    if (index < doudizhu_table::kHandFrames) ++index;
    else if (looping) index = 0;
    return shown;
  }
};

int playStartingAt(int index) {
  for (int play = 0; play < static_cast<int>(doudizhu_table::kPlays.size()); ++play) {
    if (doudizhu_table::playStart(play) == index) return play;
  }
  return -1;
}

// Reads what arrived on standard input; false once it closed.
bool readCommands(std::string& pending, Timeline& timeline) {
  char buffer[256];
  const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
  if (got <= 0) return false;
  pending.append(buffer, static_cast<size_t>(got));
  for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    timeline.command(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int x = 40, y = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--x") == 0) x = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--y") == 0) y = std::atoi(argv[i + 1]);
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "tallyrig_game_window: no display\n");
    return 1;
  }
  const int width = doudizhu_table::kWidth, height = doudizhu_table::kHeight;
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;
  attributes.event_mask = ExposureMask | StructureNotifyMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), x, y, width, height, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
  const std::string title = "TallyRig test game";
  XStoreName(display, window, title.c_str());
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // Undecorated, as many game clients draw their own frame: the window's picture is
  // then exactly the drawn table.
  const long motifHints[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motifHints),
                  5);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  XSizeHints hints{};
  hints.flags = USPosition | USSize | PMinSize | PMaxSize;
  hints.x = x, hints.y = y;
  hints.width = hints.min_width = hints.max_width = width;
  hints.height = hints.min_height = hints.max_height = height;
  XSetWMNormalHints(display, window, &hints);

  std::vector<char> pixels(static_cast<size_t>(width) * height * 4);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                               pixels.data(), width, height, 32, width * 4);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XMapWindow(display, window);
  XFlush(display);

  Timeline timeline;
  std::string pending;
  bool mapped = false, announced = false, open = true;
  auto due = Clock::now();
  while (open) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) mapped = true;
      if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) open = false;
      if (event.type == DestroyNotify) open = false;
    }
    if (!open) break;
    const auto now = Clock::now();
    if (mapped && now >= due) {
      const int index = timeline.next();
      toServerPixels(doudizhu_table::frameAt(index), pixels);
      XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
      XSync(display, False);
      if (!announced) {
        std::printf("window %lu\n", window);
        announced = true;
      }
      const int play = timeline.playing ? playStartingAt(index) : -1;
      if (play >= 0) std::printf("play %d %lld\n", play, wallClockMs());
      std::fflush(stdout);
      due += kFramePeriod;
      if (due < now) due = now + kFramePeriod;
    }
    const int waitMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count());
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, waitMs > 0 ? waitMs : 0) > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      if (!readCommands(pending, timeline)) break;
    }
  }
  image->data = nullptr;  // the pixels belong to the vector
  XDestroyImage(image);
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return 0;
}
