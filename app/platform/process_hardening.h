// The process-hardening steps the program takes at start-up. Most of them guard against
// Windows loader and error-dialog behaviour that Linux does not have; those are kept as
// named steps that do nothing here, so the start-up sequence reads the same everywhere.
#pragma once

void disableSystemErrorDialogs();
void disableThreadErrorDialogs();
void removeCurrentDirectoryFromLibrarySearch();
void enableTerminationOnHeapCorruption();
void disableExtensionPoints();
void restrictImageLoads();
// From here on everything written to standard output and error is discarded.
void redirectStandardStreamsToNull();
