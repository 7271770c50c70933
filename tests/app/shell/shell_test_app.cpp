// A stand-in program for the desktop tests of the process entry, built from the shell's
// real entry with a small GTK window titled like the program's main window in place of
// the full application:
//   shell_test_app <state-file> [<ms>]   the entry; a started instance writes its pid to
//                                         the state file, waits <ms> (an instance still
//                                         starting), shows the window and runs until the
//                                         window closes or SIGINT/SIGTERM arrives
//   shell_test_app --engine-fails         runApplication with an engine that cannot
//                                         start: shows the start-up error box
//   shell_test_app --screenshot <png>     saves the whole screen (for looking at a test)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <opencv2/imgcodecs.hpp>

#include "platform/process_message_box.h"
#include "platform/process_shutdown_signals.h"
#include "process_entry.h"
#include "product_identity.h"
#include "run_application.h"
#include "scripted_engine.h"
#include "shell_doubles.h"

namespace {

int showMainWindow(const std::vector<std::string>& args) {
  if (args.size() < 2 || !gtk_init_check(nullptr, nullptr)) return 3;
  std::ofstream(args[1]) << getpid() << "\n";
  if (args.size() > 2) g_usleep(static_cast<gulong>(std::stoul(args[2])) * 1000);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), kProductTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), 320, 200);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  ShutdownSignals signals([] { gtk_main_quit(); });
  gtk_main();
  return 0;
}

class FailingEngineParts final : public IApplicationParts {
 public:
  const EngineApi& engineApi() override { return scriptedEngineApi(); }
  unsigned hardwareConcurrency() override { return 4; }
  std::unique_ptr<IAppFrameSource> createFrameSource() override { return std::make_unique<DoubleFrameSource>(); }
  std::unique_ptr<IAppUiHost> createUiHost() override { return std::make_unique<DoubleUiHost>(); }
  std::unique_ptr<ISessionSecretStore> openSessionStore() override { return std::make_unique<MemorySessionStore>(); }
  void showStartupError(const std::string& text) override { showErrorMessageBox(kProductTitle, text); }
};

int runWithFailingEngine() {
  resetScriptedEngine();
  scriptedEngine().initCode = 4;
  scriptedEngine().lastError = R"({"code":4,"detail":"packed_320: bad model","message":"model_load_failed"})";
  FailingEngineParts parts;
  return runApplication({"shell_test_app"}, parts);
}

int saveScreenshot(const char* path) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, root, &attributes);
  XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return 1;
  cv::Mat bgr(attributes.height, attributes.width, CV_8UC3);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(pixel & 0xff, (pixel >> 8) & 0xff, (pixel >> 16) & 0xff);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return cv::imwrite(path, bgr) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--engine-fails") == 0) return runWithFailingEngine();
  if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) return saveScreenshot(argv[2]);
  return runProcessEntry(argc, argv, showMainWindow);
}
