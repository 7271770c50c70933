#include "instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace {

bool isPrivateFolderOfOurs(const std::filesystem::path& folder) {
  struct stat info{};
  if (lstat(folder.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::filesystem::path instanceLockDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    std::error_code error;
    if (std::filesystem::is_directory(runtime, error)) return runtime;
  }
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return {};
  const std::filesystem::path folder = temp / ("tallyrig-" + std::to_string(geteuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Another user may have planted the folder (or a link) first: never lock in it.
  if (!isPrivateFolderOfOurs(folder)) return {};
  return folder;
}

InstanceLock InstanceLock::acquire(const std::string& name) { return acquireIn(instanceLockDirectory(), name); }

InstanceLock InstanceLock::acquireIn(const std::filesystem::path& directory, const std::string& name) {
  if (directory.empty()) return InstanceLock(Outcome::Unavailable, -1);
  const std::filesystem::path path = directory / (name + ".lock");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock(Outcome::Unavailable, -1);
  int rc = 0;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return InstanceLock(Outcome::Acquired, fd);
  const int reason = errno;
  close(fd);
  if (reason == EWOULDBLOCK) return InstanceLock(Outcome::HeldElsewhere, -1);
  return InstanceLock(Outcome::Unavailable, -1);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : outcome_(other.outcome_), fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    outcome_ = other.outcome_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() { release(); }

// Closing the only descriptor of the open file drops the flock.
void InstanceLock::release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
