// A stand-in for the desktop panel's status-notifier watcher on the session bus: it owns
// org.kde.StatusNotifierWatcher and records every item that registers with it. Runs on
// the thread-default main loop of whoever starts it (the UI thread in the tests).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <gio/gio.h>

class FakeStatusWatcher {
 public:
  FakeStatusWatcher() = default;
  ~FakeStatusWatcher();
  FakeStatusWatcher(const FakeStatusWatcher&) = delete;
  FakeStatusWatcher& operator=(const FakeStatusWatcher&) = delete;

  // Takes the watcher's name and object; `stop` gives them up (a panel restart is a stop
  // followed by a start).
  void start();
  void stop();
  bool owned() const;
  std::vector<std::string> registrations();
  // The next `count` items that register get an error back and are not recorded, as an
  // item that never reaches the panel.
  void refuseRegistrations(int count);

 private:
  static void onBusAcquired(GDBusConnection* connection, const gchar* name, gpointer data);
  static void onNameAcquired(GDBusConnection* connection, const gchar* name, gpointer data);
  static void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError**, gpointer data);

  mutable std::mutex mutex_;
  std::vector<std::string> registrations_;
  int refusals_ = 0;
  guint ownerId_ = 0;
  guint objectId_ = 0;
  bool owned_ = false;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
};
