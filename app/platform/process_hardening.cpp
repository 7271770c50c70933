#include "process_hardening.h"

#include <cstdio>

// Linux shows no system error dialogs for a process.
void disableSystemErrorDialogs() {}
// Linux shows no per-thread error dialogs either.
void disableThreadErrorDialogs() {}
// The dynamic loader never searches the current directory unless LD_LIBRARY_PATH says so.
void removeCurrentDirectoryFromLibrarySearch() {}
// glibc's allocator already aborts when it detects heap corruption.
void enableTerminationOnHeapCorruption() {}
// There are no system-wide extension DLLs injected into every process on Linux.
void disableExtensionPoints() {}
// There are no remote or low-integrity image loads to refuse on Linux.
void restrictImageLoads() {}

void redirectStandardStreamsToNull() {
  // A stream that cannot be reopened is closed by freopen; nothing depends on it.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) {
    // Carry on with the other stream.
  }
  if (std::freopen("/dev/null", "w", stderr) == nullptr) {
    // Nothing left to report it to.
  }
}
