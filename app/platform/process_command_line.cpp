#include "process_command_line.h"

#include <glib.h>

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  if (argc <= 0 || argv == nullptr) return args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i] != nullptr ? argv[i] : "";
    args.emplace_back(g_utf8_validate(arg, -1, nullptr) ? arg : "");
  }
  return args;
}
