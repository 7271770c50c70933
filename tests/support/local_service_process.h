// Runs the local service (tools/local-service/server.mjs) on a free loopback port as a
// child process for a test, and stops it at the end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/child_output.h"

extern char** environ;

namespace tallyrig::testing {

class LocalServiceProcess {
 public:
  // `node` is looked up on PATH; `server` is the path of server.mjs.
  explicit LocalServiceProcess(const std::string& server) {
    int fromChild[2];
    if (pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> args = {"node", server, "--port", "0"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fromChild[1]);
    output_ = fromChild[0];
    const std::string prefix = "TallyRig local service: ";
    const std::string line = readLine(10000);
    if (line.rfind(prefix, 0) == 0) origin_ = line.substr(prefix.size());
  }

  LocalServiceProcess(const LocalServiceProcess&) = delete;
  LocalServiceProcess& operator=(const LocalServiceProcess&) = delete;
  ~LocalServiceProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (output_ >= 0) ::close(output_);
  }

  // "http://127.0.0.1:PORT"; empty when the service did not start.
  const std::string& origin() const { return origin_; }

 private:
  std::string readLine(int timeoutMs) { return readChildLine(output_, timeoutMs); }

  pid_t pid_ = -1;
  int output_ = -1;
  std::string origin_;
};

}  // namespace tallyrig::testing
