// The command line as UTF-8 strings, the program path first. An argument that is not
// valid UTF-8 becomes an empty string, so nothing downstream sees broken text.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> commandLineArguments(int argc, char** argv);
