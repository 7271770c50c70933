/*
 * Calls the page's session handlers directly with JSON payloads and compares their JSON replies,
 * using an in-memory store for the normal path and a store that refuses changes for the failure
 * path. After a change the token is loaded again, so that an ok reply is checked against what was
 * kept.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/session_page_calls.h"

namespace {

using nlohmann::json;

// A keyring that refuses every change, as a locked or vanished one would.
class RefusingStore final : public ISessionSecretStore {
 public:
  std::string load() override { return "kept"; }
  bool save(const std::string&) override { return false; }
  bool clear() override { return false; }
  bool persistent() const override { return true; }
  std::string note() const override { return {}; }
};

TEST(SessionPageCalls, SaveLoadAndClearTheToken) {
  MemorySessionStore store("no keyring running");
  // The constructor's text comes back as the note, and a store without a token answers with an
  // empty string, not an error.
  EXPECT_EQ(onLoadSession(store, json::object()),
            (json{{"ok", true}, {"authorization", ""}, {"persistent", false}, {"note", "no keyring running"}}));
  EXPECT_EQ(onSaveSession(store, {{"authorization", "tok-1"}})["ok"], true);
  EXPECT_EQ(onLoadSession(store, json::object())["authorization"], "tok-1");
  // An empty token forgets the login, as clearSession does.
  EXPECT_EQ(onSaveSession(store, {{"authorization", ""}})["ok"], true);
  EXPECT_EQ(onLoadSession(store, json::object())["authorization"], "");
  onSaveSession(store, {{"authorization", "tok-2"}});
  EXPECT_EQ(onClearSession(store, json::object())["ok"], true);
  EXPECT_EQ(store.load(), "");
}

TEST(SessionPageCalls, RefusesWhatIsNotAToken) {
  struct Case {
    json payload;
    const char* error;
  };
  // A payload that is no object is treated like one without the key. The 4097 characters are one
  // over the limit; the 4096 at the end of this test are still accepted.
  const Case cases[] = {
      {json::object(), "authorization must be a string"},
      {json("x"), "authorization must be a string"},
      {{{"authorization", 5}}, "authorization must be a string"},
      {{{"authorization", "a\nb"}}, "authorization is not a token"},
      {{{"authorization", std::string(4097, 'a')}}, "authorization is not a token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload.dump());
    MemorySessionStore store;
    store.save("before");
    EXPECT_EQ(onSaveSession(store, c.payload), (json{{"ok", false}, {"error", c.error}}));
    // A refused payload must leave the earlier token in place.
    EXPECT_EQ(store.load(), "before");
  }
  MemorySessionStore store;
  EXPECT_EQ(onSaveSession(store, {{"authorization", std::string(4096, 'a')}})["ok"], true);
}

TEST(SessionPageCalls, ReportsAKeyringThatRefuses) {
  RefusingStore store;
  // A refusal by the store also reports persistent, which the payload errors above do not.
  EXPECT_EQ(onSaveSession(store, {{"authorization", "t"}}),
            (json{{"ok", false}, {"error", "keyring refused the login"}, {"persistent", true}}));
  EXPECT_EQ(onClearSession(store, json::object()),
            (json{{"ok", false}, {"error", "keyring refused to forget the login"}, {"persistent", true}}));
}

}  // namespace
