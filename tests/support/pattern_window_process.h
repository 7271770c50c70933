// Runs the capture tests' pattern window program as a child process (a window of
// another process, as the game client is) and talks to it over its standard streams.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/child_output.h"

extern char** environ;

namespace tallyrig::testing {

struct PatternWindowOptions {
  std::string title = "TallyRig pattern window";
  int x = 100;
  int y = 100;
  int width = 320;
  int height = 240;
  uint32_t seed = 1;
  bool overrideRedirect = false;  // placed exactly where asked, also off-screen; not managed
};

class PatternWindowProcess {
 public:
  PatternWindowProcess(const std::string& program, const PatternWindowOptions& options) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> args = {program,
                                     "--title", options.title,
                                     "--x", std::to_string(options.x),
                                     "--y", std::to_string(options.y),
                                     "--width", std::to_string(options.width),
                                     "--height", std::to_string(options.height),
                                     "--seed", std::to_string(options.seed)};
    if (options.overrideRedirect) args.push_back("--override-redirect");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    const std::string line = readLine(10000);
    if (line.rfind("window ", 0) == 0) window_ = std::stoull(line.substr(7));
  }

  PatternWindowProcess(const PatternWindowProcess&) = delete;
  PatternWindowProcess& operator=(const PatternWindowProcess&) = delete;
  ~PatternWindowProcess() { close(); }

  // The window id once the pattern is on screen; 0 when the program failed.
  uint64_t window() const { return window_; }

  // Moves the window (override-redirect windows only) and waits until it has moved.
  bool move(int x, int y) {
    const std::string command = "move " + std::to_string(x) + " " + std::to_string(y) + "\n";
    if (write(input_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) return false;
    return readLine(5000) == "moved";
  }

  // Ends the program, which destroys its window.
  void close() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

 private:
  std::string readLine(int timeoutMs) { return readChildLine(output_, timeoutMs); }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  uint64_t window_ = 0;
};

}  // namespace tallyrig::testing
