// Opening a web address in the user's default browser. The address is handed over as one
// argument (never through a shell). A browser is never started with root rights: a
// process running as root starts it as the user who invoked it (sudo, pkexec) or refuses.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

enum class OpenUrlResult { Opened, Failed, RefusedAsRoot };

class ExternalUrlLauncher {
 public:
  virtual ~ExternalUrlLauncher() = default;
  virtual OpenUrlResult open(const std::string& url) = 0;
};

// Who the browser runs as: this process's user, another (the invoking) user, or nobody.
struct BrowserUser {
  enum class Kind { Self, Invoker, Refuse } kind = Kind::Refuse;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::string home;
};

// An account as the password database gives it; nothing when there is no such user.
struct AccountInfo {
  gid_t gid = 0;
  std::string name;
  std::string home;
};
using AccountLookup = std::optional<AccountInfo> (*)(uid_t uid);

// Decides from the effective user id and the invoking user's id as sudo (SUDO_UID) or
// pkexec (PKEXEC_UID) leave it in the environment (null when unset).
BrowserUser chooseBrowserUser(uid_t effectiveUid, const char* sudoUid, const char* pkexecUid,
                              AccountLookup lookup);

std::shared_ptr<ExternalUrlLauncher> makeExternalUrlLauncher();
