#include "platform/session_secret_store.h"

#include <cstdlib>
#include <cstring>

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace {

const SecretSchema kSessionSchema = {
    "io.tallyrig.Session",
    SECRET_SCHEMA_NONE,
    {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const char* const kAccount = "login";
const char* const kLabel = "TallyRig login";

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};

// Asks the bus whether a Secret Service runs, without activating one: activation
// could start a daemon that prompts for a password and block the caller.
bool secretServiceRunning(GDBusConnection* bus) {
  ErrorHolder e;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
      nullptr, &e.error);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

class KeyringSessionStore final : public ISessionSecretStore {
 public:
  explicit KeyringSessionStore(SecretService* service) : service_(service) {}
  ~KeyringSessionStore() override { g_object_unref(service_); }
  KeyringSessionStore(const KeyringSessionStore&) = delete;
  KeyringSessionStore& operator=(const KeyringSessionStore&) = delete;

  std::string load() override {
    ErrorHolder e;
    gchar* found = secret_password_lookup_sync(&kSessionSchema, nullptr, &e.error, "account", kAccount, nullptr);
    if (!found) return {};
    std::string token(found);
    secret_password_free(found);
    return token;
  }

  bool save(const std::string& token) override {
    ErrorHolder e;
    return secret_password_store_sync(&kSessionSchema, SECRET_COLLECTION_DEFAULT, kLabel, token.c_str(), nullptr,
                                      &e.error, "account", kAccount, nullptr) != FALSE;
  }

  bool clear() override {
    ErrorHolder e;
    secret_password_clear_sync(&kSessionSchema, nullptr, &e.error, "account", kAccount, nullptr);
    return e.error == nullptr;
  }

  bool persistent() const override { return true; }
  std::string note() const override { return {}; }

 private:
  SecretService* service_;
};

}  // namespace

std::unique_ptr<ISessionSecretStore> openSessionSecretStore() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return std::make_unique<MemorySessionStore>("no session bus: the login lasts until the program ends");
  ErrorHolder busError;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &busError.error);
  if (!bus) return std::make_unique<MemorySessionStore>("no session bus: the login lasts until the program ends");
  const bool running = secretServiceRunning(bus);
  g_object_unref(bus);
  if (!running) return std::make_unique<MemorySessionStore>("no keyring running: the login lasts until the program ends");

  ErrorHolder e;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &e.error);
  if (!service) return std::make_unique<MemorySessionStore>("keyring unreachable: the login lasts until the program ends");
  ErrorHolder aliasError;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &aliasError.error);
  const bool usable = collection && !secret_collection_get_locked(collection);
  if (collection) g_object_unref(collection);
  if (!usable) {
    g_object_unref(service);
    return std::make_unique<MemorySessionStore>("keyring locked or without a default collection: the login lasts until the program ends");
  }
  return std::make_unique<KeyringSessionStore>(service);
}
