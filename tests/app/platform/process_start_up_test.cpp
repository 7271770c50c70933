/*
 * Checks two parts of process start-up: turning argc and argv into strings, and the hardening
 * calls that end with the standard streams on the null device. The second part runs in a forked
 * child that reports through its exit status, which the parent waits for and reads.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/process_command_line.h"
#include "platform/process_hardening.h"

namespace {

TEST(ProcessCommandLine, ArgumentsStayInOrderAndBrokenTextBecomesEmpty) {
  std::string program = "/usr/bin/tallyrig";
  std::string plain = "--flag";
  std::string wide = "牌\xF0\x9F\x82\xA1";  // a four-byte sequence outside the basic plane
  // 0xC3 opens a two-byte UTF-8 sequence, but the parenthesis is no continuation byte. The whole
  // argument turns into an empty string and still keeps its place.
  std::string broken = "bad\xC3(";
  std::vector<char*> argv = {program.data(), plain.data(), wide.data(), broken.data()};
  EXPECT_EQ(commandLineArguments(static_cast<int>(argv.size()), argv.data()),
            (std::vector<std::string>{program, plain, wide, ""}));
  EXPECT_TRUE(commandLineArguments(0, nullptr).empty());
}

// Runs in a child, whose streams may be changed freely.
TEST(ProcessHardening, StandardStreamsEndOnTheNullDevice) {
  const pid_t child = fork();
  if (child == 0) {
    disableSystemErrorDialogs();
    disableThreadErrorDialogs();
    removeCurrentDirectoryFromLibrarySearch();
    enableTerminationOnHeapCorruption();
    disableExtensionPoints();
    restrictImageLoads();
    redirectStandardStreamsToNull();
    struct stat null{}, out{}, err{};
    if (stat("/dev/null", &null) != 0 || fstat(fileno(stdout), &out) != 0 || fstat(fileno(stderr), &err) != 0) {
      // Status 2 means a stat call failed, 1 that a stream is on another device.
      _exit(2);
    }
    std::fprintf(stderr, "discarded\n");
    const bool both = S_ISCHR(out.st_mode) && out.st_rdev == null.st_rdev && S_ISCHR(err.st_mode) &&
                      err.st_rdev == null.st_rdev;
    _exit(both ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
