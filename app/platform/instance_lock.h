// The single-instance lock: an exclusive flock on a lock file named after the lock's
// name, in $XDG_RUNTIME_DIR (else a private per-user folder under the temp folder). The
// kernel drops the lock when its holder ends, a crash included, so a stale file never
// blocks a start. The descriptor is close-on-exec: programs the instance starts (a
// browser, say) do not keep the lock alive after it quits.
#pragma once

#include <filesystem>
#include <string>

class InstanceLock {
 public:
  enum class Outcome {
    Acquired,       // this process is the running instance while the lock lives
    HeldElsewhere,  // another process holds it
    Unavailable,    // no lock file could be used; the program runs without one
  };

  // Tries once, without waiting.
  static InstanceLock acquire(const std::string& name);
  static InstanceLock acquireIn(const std::filesystem::path& directory, const std::string& name);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  Outcome outcome() const { return outcome_; }

 private:
  InstanceLock(Outcome outcome, int fd) : outcome_(outcome), fd_(fd) {}
  void release();

  Outcome outcome_;
  int fd_;
};

// $XDG_RUNTIME_DIR when it is an absolute folder, else <temp>/tallyrig-<uid> (created
// with mode 0700, and refused unless it is a real folder of ours that nobody else may
// enter); empty when neither can be used.
std::filesystem::path instanceLockDirectory();
