#include "process_entry.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "harden_process.h"
#include "instance_handover.h"
#include "platform/instance_desktop_windows.h"
#include "platform/instance_lock.h"
#include "platform/process_command_line.h"
#include "platform/process_display.h"
#include "product_identity.h"

namespace {

int handOver() {
  std::unique_ptr<DesktopInstanceWindows> windows = DesktopInstanceWindows::open();
  if (windows != nullptr) {
    handOverToRunningInstance(*windows, kProductTitle, [](int milliseconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    });
  }
  return 0;
}

}  // namespace

int runProcessEntry(int argc, char** argv, const ApplicationMain& application) {
  // Said before the streams go to the null device, so a terminal user sees why.
  if (!desktopDisplayAvailable()) {
    std::fprintf(stderr,
                 "tallyrig: no X display to show its windows on (DISPLAY is unset or cannot be opened); "
                 "start it from a desktop session\n");
    return 1;
  }
  // Unavailable (no usable lock folder) runs without a lock, like a start with no lock at all.
  const InstanceLock lock = InstanceLock::acquire(kSingleInstanceName);
  if (lock.outcome() == InstanceLock::Outcome::HeldElsewhere) return handOver();

  hardenProcess();
  const std::vector<std::string> args = commandLineArguments(argc, argv);
  return application(args);
}
