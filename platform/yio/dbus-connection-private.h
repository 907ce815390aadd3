// The connection object, shared by the files of the D-Bus client.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "yio/dbus-connection.h"
#include "yio/dbus-export.h"
#include "yobject/object.h"

// Fills *error from a failed sd-bus call: r is its negative errno, e the
// error it returned (may be null or unset).
void y_dbus_error_set_from_sd_bus(YError **error, int r, const sd_bus_error *e);

namespace ylem_dbus {
// Runs fn once from the default main context, at idle priority.
void defer(std::function<void()> fn);
}  // namespace ylem_dbus

struct _YDBusConnection : YObjectBase<_YDBusConnection> {
 public:
  _YDBusConnection(sd_bus *bus, YBusType bus_type);
  ~_YDBusConnection();

  sd_bus *bus() const { return bus_; }
  YBusType bus_type() const { return bus_type_; }
  bool closed() const { return closed_; }
  const std::string &unique_name() const { return unique_name_; }
  bool has_unique_name() const { return has_unique_name_; }
  void set_unique_name(const char *name) {
    unique_name_ = name;
    has_unique_name_ = true;
  }

  // Called before "closed" is emitted; returns an id for remove_close_hook.
  yuint add_close_hook(std::function<void()> hook);
  void remove_close_hook(yuint id);

  struct Subscription {
    sd_bus_slot *slot;
    YDBusSignalCallback callback;
    ypointer user_data;
    YDestroyNotify user_data_free;
  };
  std::map<yuint, Subscription> subscriptions;
  yuint next_subscription_id = 1;

  std::map<yuint, std::unique_ptr<ylem_dbus::Registration>> registrations;
  yuint next_registration_id = 1;

 private:
  static int on_message(sd_bus_message *m, void *userdata, sd_bus_error *ret_error);
  static int on_loop_iteration(sd_event_source *source, void *userdata);
  void handle_disconnect();

  sd_bus *bus_;
  YBusType bus_type_;
  sd_bus_slot *filter_ = nullptr;
  sd_event_source *drain_ = nullptr;
  bool closed_ = false;
  std::string unique_name_;
  bool has_unique_name_ = false;
  std::map<yuint, std::function<void()>> close_hooks_;
  yuint next_hook_id_ = 1;
};
