// The TallyRig desktop program.
#include "process_entry.h"
#include "run_application.h"

// The lambda picks the runApplication overload that builds the desktop parts itself.
int main(int argc, char** argv) {
  return runProcessEntry(argc, argv, [](const std::vector<std::string>& args) { return runApplication(args); });
}
