// Start-up hardening of the running instance, in a fixed order; a step the system
// refuses is skipped. The last step sends standard output and error to the null device.
#pragma once

void hardenProcess();
