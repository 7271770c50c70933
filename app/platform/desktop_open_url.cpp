#include "platform/desktop_open_url.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <gio/gio.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

std::optional<uid_t> parseUid(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  const std::string_view view(text);
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  return static_cast<uid_t>(value);
}

std::optional<AccountInfo> lookupAccount(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) {
    return std::nullopt;
  }
  return AccountInfo{entry.pw_gid, entry.pw_name, entry.pw_dir};
}

// Runs in the child between fork and exec: give up root for the invoking user.
void dropToInvoker(gpointer data) {
  const BrowserUser* user = static_cast<const BrowserUser*>(data);
  if (initgroups(user->name.c_str(), user->gid) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0) {
    _exit(127);
  }
}

std::vector<std::string> environmentFor(const BrowserUser& user) {
  std::vector<std::string> environment;
  for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
    const std::string_view entry(*item);
    if (entry.starts_with("HOME=") || entry.starts_with("USER=") || entry.starts_with("LOGNAME=")) continue;
    environment.emplace_back(entry);
  }
  environment.push_back("HOME=" + user.home);
  environment.push_back("USER=" + user.name);
  environment.push_back("LOGNAME=" + user.name);
  return environment;
}

bool spawnXdgOpen(const std::string& url, const BrowserUser* dropTo) {
  std::vector<std::string> environment;
  std::vector<char*> envp;
  if (dropTo != nullptr) {
    environment = environmentFor(*dropTo);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
  }
  std::string program = "xdg-open";
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  GError* error = nullptr;
  const gboolean ok = g_spawn_async(
      nullptr, argv, dropTo != nullptr ? envp.data() : nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      dropTo != nullptr ? dropToInvoker : nullptr, const_cast<BrowserUser*>(dropTo), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return ok != FALSE;
}

class DesktopUrlLauncher final : public ExternalUrlLauncher {
 public:
  OpenUrlResult open(const std::string& url) override {
    const BrowserUser user = chooseBrowserUser(geteuid(), std::getenv("SUDO_UID"), std::getenv("PKEXEC_UID"),
                                               lookupAccount);
    switch (user.kind) {
      case BrowserUser::Kind::Refuse:
        return OpenUrlResult::RefusedAsRoot;
      case BrowserUser::Kind::Invoker:
        return spawnXdgOpen(url, &user) ? OpenUrlResult::Opened : OpenUrlResult::Failed;
      case BrowserUser::Kind::Self:
        break;
    }
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return OpenUrlResult::Opened;
    if (error != nullptr) g_error_free(error);
    // No registered handler known to GIO: the desktop's own opener may still know one.
    return spawnXdgOpen(url, nullptr) ? OpenUrlResult::Opened : OpenUrlResult::Failed;
  }
};

}  // namespace

BrowserUser chooseBrowserUser(uid_t effectiveUid, const char* sudoUid, const char* pkexecUid,
                              AccountLookup lookup) {
  BrowserUser user;
  if (effectiveUid != 0) {
    user.kind = BrowserUser::Kind::Self;
    user.uid = effectiveUid;
    return user;
  }
  std::optional<uid_t> invoker = parseUid(sudoUid);
  if (!invoker) invoker = parseUid(pkexecUid);
  if (!invoker || *invoker == 0) return user;
  const std::optional<AccountInfo> account = lookup(*invoker);
  if (!account || account->name.empty()) return user;
  user.kind = BrowserUser::Kind::Invoker;
  user.uid = *invoker;
  user.gid = account->gid;
  user.name = account->name;
  user.home = account->home;
  return user;
}

std::shared_ptr<ExternalUrlLauncher> makeExternalUrlLauncher() { return std::make_shared<DesktopUrlLauncher>(); }
