/*
 * Runs chooseBrowserUser over a table of effective user ids and the id strings left by sudo and
 * pkexec, with a fixed account lookup in place of the system's. An ordinary user stays itself;
 * root gives way to the invoker only if that id is well formed, known and not 0, and is refused
 * otherwise.
 */
#include "platform/desktop_open_url.h"

#include <gtest/gtest.h>

namespace {

// Knows two accounts only, which makes 4242 an unknown invoker.
std::optional<AccountInfo> knownAccounts(uid_t uid) {
  if (uid == 1000) return AccountInfo{1000, "player", "/home/player"};
  if (uid == 0) return AccountInfo{0, "root", "/root"};
  return std::nullopt;
}

TEST(BrowserUser, NeverRunsTheBrowserAsRoot) {
  struct Case {
    const char* name;
    uid_t euid;
    const char* sudoUid;
    const char* pkexecUid;
    BrowserUser::Kind kind;
    // Expected to be 0 for refusals too.
    uid_t uid;
  };
  const Case cases[] = {
      {"an ordinary user opens it itself", 1000, nullptr, nullptr, BrowserUser::Kind::Self, 1000},
      {"an ordinary user ignores sudo's variables", 1000, "0", nullptr, BrowserUser::Kind::Self, 1000},
      {"root under sudo drops to the invoker", 0, "1000", nullptr, BrowserUser::Kind::Invoker, 1000},
      {"root under pkexec drops to the invoker", 0, nullptr, "1000", BrowserUser::Kind::Invoker, 1000},
      {"root without an invoker refuses", 0, nullptr, nullptr, BrowserUser::Kind::Refuse, 0},
      {"root invoked by root refuses", 0, "0", nullptr, BrowserUser::Kind::Refuse, 0},
      {"an unknown invoker refuses", 0, "4242", nullptr, BrowserUser::Kind::Refuse, 0},
      {"a malformed id refuses", 0, "1000x", nullptr, BrowserUser::Kind::Refuse, 0},
      {"an empty id refuses", 0, "", nullptr, BrowserUser::Kind::Refuse, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BrowserUser user = chooseBrowserUser(c.euid, c.sudoUid, c.pkexecUid, knownAccounts);
    EXPECT_EQ(user.kind, c.kind);
    EXPECT_EQ(user.uid, c.uid);
    // Each invoker case leads to uid 1000, so one set of account values fits them all.
    if (user.kind == BrowserUser::Kind::Invoker) {
      EXPECT_EQ(user.name, "player");
      EXPECT_EQ(user.gid, 1000u);
      EXPECT_EQ(user.home, "/home/player");
    }
  }
}

}  // namespace
