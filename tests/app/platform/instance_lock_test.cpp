/*
 * Checks that a lock file in a folder admits one holder at a time, is freed when its holder ends,
 * and is not kept by programs the holder starts. Each test works in a fresh temporary folder, with
 * real child processes where a second process matters. The last tests cover choosing the folder:
 * it comes from the environment, and an unsuitable one yields an empty path, which acquireIn
 * answers with Unavailable.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Outcome = InstanceLock::Outcome;

constexpr const char* kName = "TallyRig.SingleInstance.test";

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and not a string
    // literal pointer.
    char pattern[] = "/tmp/instance-lock-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  // A child process that takes the lock and then waits to be killed.
  pid_t startHolder() {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      InstanceLock lock = InstanceLock::acquireIn(folder, kName);
      const char held = lock.outcome() == Outcome::Acquired ? 'y' : 'n';
      // _exit ends the child without running the test program's own exit handlers a second time.
      if (write(ready[1], &held, 1) != 1) _exit(2);
      pause();
      _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read
    // return 0 instead of blocking forever.
    close(ready[1]);
    char held = 0;
    EXPECT_EQ(read(ready[0], &held, 1), 1);
    close(ready[0]);
    EXPECT_EQ(held, 'y');
    return child;
  }

  fs::path folder;
};

TEST_F(InstanceLockTest, OneHolderAtATime) {
  {
    InstanceLock first = InstanceLock::acquireIn(folder, kName);
    EXPECT_EQ(first.outcome(), Outcome::Acquired);
    // A second attempt is refused even within the same process.
    EXPECT_EQ(InstanceLock::acquireIn(folder, kName).outcome(), Outcome::HeldElsewhere);
    // Moving hands the lock over without a gap; it is released when this block ends.
    InstanceLock moved = std::move(first);
    EXPECT_EQ(InstanceLock::acquireIn(folder, kName).outcome(), Outcome::HeldElsewhere);
  }
  EXPECT_EQ(InstanceLock::acquireIn(folder, kName).outcome(), Outcome::Acquired);
  EXPECT_TRUE(fs::exists(folder / "TallyRig.SingleInstance.test.lock"));
}

TEST_F(InstanceLockTest, ACrashedHolderDoesNotBlockTheNextStart) {
  const pid_t holder = startHolder();
  EXPECT_EQ(InstanceLock::acquireIn(folder, kName).outcome(), Outcome::HeldElsewhere);
  kill(holder, SIGKILL);
  int status = 0;
  // Waiting makes sure the process is gone, and its descriptors with it, before the lock is tried
  // again.
  waitpid(holder, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The lock file is still there, yet the lock is gone with its holder.
  EXPECT_TRUE(fs::exists(folder / "TallyRig.SingleInstance.test.lock"));
  EXPECT_EQ(InstanceLock::acquireIn(folder, kName).outcome(), Outcome::Acquired);
}

TEST_F(InstanceLockTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
  pid_t sleeper = -1;
  {
    InstanceLock lock = InstanceLock::acquireIn(folder, kName);
    ASSERT_EQ(lock.outcome(), Outcome::Acquired);
    // The child inherits the open lock file, so the lock outlives this block unless exec closes
    // the descriptor.
    sleeper = fork();
    if (sleeper == 0) {
      execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Give the child time to reach exec; until then it shares the descriptor.
    for (int i = 0; i < 200; ++i) {
      // The link names the test program until exec has happened. The loop gives up after 200 * 10
      // ms = 2 seconds.
      const std::string exe = fs::read_symlink("/proc/" + std::to_string(sleeper) + "/exe").string();
      if (exe.find("sleep") != std::string::npos) break;
      usleep(10000);
    }
  }
  // The sleeper is still running here, so success means it holds no share of the lock.
  EXPECT_EQ(InstanceLock::acquireIn(folder, kName).outcome(), Outcome::Acquired);
  kill(sleeper, SIGKILL);
  waitpid(sleeper, nullptr, 0);
}

TEST_F(InstanceLockTest, AMissingFolderRunsWithoutALock) {
  EXPECT_EQ(InstanceLock::acquireIn(folder / "absent", kName).outcome(), Outcome::Unavailable);
  // The empty path is what instanceLockDirectory returns when it refuses a folder.
  EXPECT_EQ(InstanceLock::acquireIn(fs::path(), kName).outcome(), Outcome::Unavailable);
}

TEST_F(InstanceLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed) {
  // The link's target doesn't exist, so opening through it would create the file; its absence
  // afterwards shows that nothing was followed.
  fs::create_symlink(folder / "elsewhere", folder / "TallyRig.SingleInstance.test.lock");
  EXPECT_EQ(InstanceLock::acquireIn(folder, kName).outcome(), Outcome::Unavailable);
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  // A null value unsets the variable. The old value is copied first because setenv may invalidate
  // the pointer from getenv.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  // Tells a variable that was unset from one that was set to an empty text.
  bool had_ = false;
};

TEST_F(InstanceLockTest, LockFolderIsTheRuntimeFolderElseAPrivateTempFolder) {
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.c_str());
    EXPECT_EQ(instanceLockDirectory(), folder);
  }
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv temp("TMPDIR", folder.c_str());
  const fs::path expected = folder / ("tallyrig-" + std::to_string(geteuid()));
  EXPECT_EQ(instanceLockDirectory(), expected);
  struct stat info{};
  // Nothing in the test made this folder, so finding it shows that the call above created it.
  ASSERT_EQ(stat(expected.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // A folder others may enter (or a planted link) is refused.
  chmod(expected.c_str(), 0755);
  EXPECT_EQ(instanceLockDirectory(), fs::path());
  fs::remove(expected);
  // The link points to a folder mkdtemp made with mode 0700, so the permissions behind it are fine
  // and the link itself must be the reason for refusal.
  fs::create_directory_symlink(folder, expected);
  EXPECT_EQ(instanceLockDirectory(), fs::path());
}

TEST_F(InstanceLockTest, ARelativeRuntimeFolderIsIgnored) {
  // Only an absolute path is accepted, so the choice moves on to the private folder under TMPDIR.
  ScopedEnv runtime("XDG_RUNTIME_DIR", "relative/run");
  ScopedEnv temp("TMPDIR", folder.c_str());
  EXPECT_EQ(instanceLockDirectory(), folder / ("tallyrig-" + std::to_string(geteuid())));
}

}  // namespace
