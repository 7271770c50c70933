// The process entry: refuses to start without a display, keeps the program to one
// instance per user session (a second start hands over to the first and exits 0),
// hardens the process, turns the command line into UTF-8 arguments and runs the
// application, whose result becomes the exit code. The lock is held until the
// application has returned, teardown included.
#pragma once

#include <functional>
#include <string>
#include <vector>

using ApplicationMain = std::function<int(const std::vector<std::string>& args)>;

int runProcessEntry(int argc, char** argv, const ApplicationMain& application);
