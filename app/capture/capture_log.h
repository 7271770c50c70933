// The capture's diagnostics: one line each on the standard error stream, ended and
// flushed at once so that a crash loses none.
#pragma once

#include <cstdio>
#include <string_view>

inline void writeCaptureLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}
