// Runs against the real keyring setup the test script makes: a private session bus
// with an unlocked keyring daemon, a bus without any keyring, or no bus at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/session_secret_store.h"

namespace {

TEST(SessionKeyring, KeepsTheTokenAcrossStoresWhenAKeyringRuns) {
  auto first = openSessionSecretStore();
  ASSERT_TRUE(first->persistent()) << first->note();
  ASSERT_TRUE(first->save("token-across-restarts"));
  // A second store stands for the next start of the program.
  auto second = openSessionSecretStore();
  EXPECT_EQ(second->load(), "token-across-restarts");
  ASSERT_TRUE(second->save("renewed"));
  EXPECT_EQ(first->load(), "renewed");
  ASSERT_TRUE(second->clear());
  EXPECT_EQ(openSessionSecretStore()->load(), "");
}

TEST(SessionKeyring, FallsBackToMemoryWithoutAKeyring) {
  auto store = openSessionSecretStore();
  EXPECT_FALSE(store->persistent());
  const std::string expected = std::getenv("EXPECTED_NOTE") ? std::getenv("EXPECTED_NOTE") : "";
  EXPECT_EQ(store->note(), expected);
  ASSERT_TRUE(store->save("t"));
  EXPECT_EQ(store->load(), "t");
  EXPECT_EQ(openSessionSecretStore()->load(), "");
}

}  // namespace
