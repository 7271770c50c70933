/*
 * Runs the steps in turn; the streams go last, so earlier steps still have the original ones.
 */
#include "harden_process.h"

#include "platform/process_hardening.h"

void hardenProcess() {
  disableSystemErrorDialogs();
  disableThreadErrorDialogs();
  removeCurrentDirectoryFromLibrarySearch();
  enableTerminationOnHeapCorruption();
  disableExtensionPoints();
  restrictImageLoads();
  redirectStandardStreamsToNull();
}
