// Reading a test's child process: one line of its output at a time.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace tallyrig::testing {

// The next line from `fd` without its newline; what was read so far when `timeoutMs`
// passes with nothing more, or the stream ends.
inline std::string readChildLine(int fd, int timeoutMs) {
  std::string line;
  while (true) {
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, timeoutMs) <= 0) return line;
    char c = 0;
    if (read(fd, &c, 1) != 1) return line;
    if (c == '\n') return line;
    line.push_back(c);
  }
}

}  // namespace tallyrig::testing
