// Where the pages' login token is kept between runs: the user's keyring when one is
// running and unlocked, else only this process's memory. The pages never write the
// token to their own storage; they hand it over through the session page calls.
#pragma once

#include <memory>
#include <optional>
#include <string>

class ISessionSecretStore {
 public:
  virtual ~ISessionSecretStore() = default;

  // The stored token; empty when none is stored.
  virtual std::string load() = 0;
  // False when the token could not be kept (it is then held in memory only).
  virtual bool save(const std::string& token) = 0;
  virtual bool clear() = 0;
  // Whether saved tokens survive a restart (false: memory only).
  virtual bool persistent() const = 0;
  // Why the store is memory-only; empty when persistent.
  virtual std::string note() const = 0;
};

// The token held in memory only: the fallback, and the fake for unit tests.
class MemorySessionStore final : public ISessionSecretStore {
 public:
  explicit MemorySessionStore(std::string note = "memory only") : note_(std::move(note)) {}
  std::string load() override { return token_; }
  bool save(const std::string& token) override {
    token_ = token;
    return true;
  }
  bool clear() override {
    token_.clear();
    return true;
  }
  bool persistent() const override { return false; }
  std::string note() const override { return note_; }

 private:
  std::string token_;
  std::string note_;
};

// The keyring through libsecret when a Secret Service is running on the session bus
// with an unlocked default collection; otherwise a MemorySessionStore whose note
// says why. Never starts a keyring daemon or asks the user to unlock one.
std::unique_ptr<ISessionSecretStore> openSessionSecretStore();
