/*
 * Plays the watcher on the session bus through GDBus callbacks. start asks for the name; once the
 * bus is there the object is exported, and after that the name is acquired and item registrations
 * arrive as method calls. The record of registrations, the refusal count and the owned flag are
 * shared with other threads under mutex_. The connection, the ids and the parsed interface are not
 * locked, so start and stop belong on the thread whose loop runs the callbacks.
 */
#include "desktop/fake_status_watcher.h"

namespace {
// GDBus checks incoming calls against this description, so the argument types here must agree with
// what onMethodCall unpacks and onGetProperty returns. The watcher has to stay the first
// interface, as it is taken by index 0.
constexpr const char* kWatcherXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";
}  // namespace

FakeStatusWatcher::~FakeStatusWatcher() { stop(); }

void FakeStatusWatcher::start() {
  // Parsed before the name is requested, because onBusAcquired reads the node. stop frees it, so a
  // restart parses it again.
  if (node_ == nullptr) node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  ownerId_ = g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                            onBusAcquired, onNameAcquired, nullptr, this, nullptr);
}

// Unregisters the object while the connection is still held. Every id and pointer is cleared after
// use, so the destructor's call after an explicit stop does nothing more. The recorded
// registrations stay, and an item that registers again after a restart is listed twice.
void FakeStatusWatcher::stop() {
  if (objectId_ != 0 && connection_ != nullptr) g_dbus_connection_unregister_object(connection_, objectId_);
  objectId_ = 0;
  if (ownerId_ != 0) g_bus_unown_name(ownerId_);
  ownerId_ = 0;
  {
    std::lock_guard lock(mutex_);
    owned_ = false;
  }
  if (connection_ != nullptr) g_object_unref(connection_);
  connection_ = nullptr;
  if (node_ != nullptr) g_dbus_node_info_unref(node_);
  node_ = nullptr;
}

bool FakeStatusWatcher::owned() const {
  std::lock_guard lock(mutex_);
  return owned_;
}

std::vector<std::string> FakeStatusWatcher::registrations() {
  std::lock_guard lock(mutex_);
  return registrations_;
}

void FakeStatusWatcher::refuseRegistrations(int count) {
  std::lock_guard lock(mutex_);
  refusals_ = count;
}

void FakeStatusWatcher::onBusAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
  auto* self = static_cast<FakeStatusWatcher*>(data);
  // Holds a reference of its own, which stop releases after it has unregistered the object.
  self->connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  static const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, nullptr, {}};
  self->objectId_ = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher",
                                                      self->node_->interfaces[0], &vtable, self, nullptr, nullptr);
}

void FakeStatusWatcher::onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
  auto* self = static_cast<FakeStatusWatcher*>(data);
  std::lock_guard lock(self->mutex_);
  self->owned_ = true;
}

void FakeStatusWatcher::onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                                     gpointer data) {
  auto* self = static_cast<FakeStatusWatcher*>(data);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    {
      std::lock_guard lock(self->mutex_);
      // After refuseRegistrations(2) the first two calls get the error and the third is recorded.
      if (self->refusals_ > 0) {
        --self->refusals_;
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "refused");
        return;
      }
      self->registrations_.push_back(std::string(sender) + " " + service);
    }
    // Sent after the lock is released and before the reply: the reply consumes the invocation, and
    // `service` points into its parameters.
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", service), nullptr);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* FakeStatusWatcher::onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                           const gchar* property, GError**, gpointer data) {
  auto* self = static_cast<FakeStatusWatcher*>(data);
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  // The one readable property left is the item list, built under the lock so that it is a
  // consistent copy.
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  std::lock_guard lock(self->mutex_);
  for (const std::string& item : self->registrations_) g_variant_builder_add(&builder, "s", item.c_str());
  return g_variant_builder_end(&builder);
}
