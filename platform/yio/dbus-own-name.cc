// Owning a bus name: RequestName, then the bus's NameAcquired and NameLost
// signals say when the name is ours and when it is gone. The reply and the
// signals can come in either order; the owner reports each change once.
#include <yio/ydbus.h>

#include <systemd/sd-bus.h>

#include <array>
#include <map>
#include <memory>
#include <string>

#include "yio/dbus-connection-private.h"
#include "yio/dbus-names.h"
#include "ylem/error.h"
#include "ylem/log.h"
#include "ylem/variant.h"

namespace {

// Requests a bus name and reports when it is gained or lost. Each request is a record in a table
// keyed by id, and bus callbacks carry that id, so they do nothing once the name has been unowned.
// The reply to RequestName, the NameAcquired and NameLost signals and the closing of the
// connection all lead to report, which moves the state and calls the handler only on a change.
// Subscriptions are made before the request is sent, so that a signal which overtakes the reply is
// still seen.
constexpr const char kBus[] = "org.freedesktop.DBus";
constexpr const char kBusPath[] = "/org/freedesktop/DBus";

// RequestName's answers.
constexpr yuint kPrimaryOwner = 1;
// This answer leaves the outcome open. The two owner answers count as success and any other value
// as a loss.
constexpr yuint kInQueue = 2;
constexpr yuint kAlreadyOwner = 4;

struct Owner {
  yuint id = 0;
  YDBusConnectionPtr connection;  // null when the bus could not be reached
  std::string name;
  YBusNameAcquiredCallback acquired = nullptr;
  YBusNameLostCallback lost = nullptr;
  ypointer user_data = nullptr;
  YDestroyNotify user_data_free = nullptr;

  // Asking lasts until the first outcome, including any wait in the bus's queue. Owned and Lost
  // may then alternate as signals arrive.
  enum class State { Asking, Owned, Lost } state = State::Asking;
  yuint acquired_signal = 0;
  yuint lost_signal = 0;
  yuint close_hook = 0;

  // An id of 0 means that the step was not reached, as when the connection was already closed. The
  // subscriptions are removed before the user data is freed.
  ~Owner() {
    if (connection) {
      if (acquired_signal) y_dbus_connection_signal_unsubscribe(connection.get(), acquired_signal);
      if (lost_signal) y_dbus_connection_signal_unsubscribe(connection.get(), lost_signal);
      if (close_hook) connection->remove_close_hook(close_hook);
    }
    if (user_data_free) user_data_free(user_data);
  }
};

// The table is allocated once and not freed, so records left at exit are not destroyed during
// static destruction.
std::map<yuint, std::shared_ptr<Owner>> &owners() {
  static auto *table = new std::map<yuint, std::shared_ptr<Owner>>();
  return *table;
}
// Ids start at 1, since 0 is the result for bad arguments.
yuint next_id = 1;

std::shared_ptr<Owner> lookup(yuint id) {
  auto it = owners().find(id);
  return it == owners().end() ? nullptr : it->second;
}

// The id itself travels in the pointer-sized user data, so there is nothing to allocate or free
// for a callback.
ypointer key_of(yuint id) { return reinterpret_cast<ypointer>(uintptr_t{id}); }
yuint id_of(ypointer key) { return static_cast<yuint>(reinterpret_cast<uintptr_t>(key)); }

// The callbacks may unown; the shared pointer keeps the record alive until
// they return.
void report(const std::shared_ptr<Owner> &o, Owner::State state) {
  // A granted name is usually announced twice, by the reply and by NameAcquired. Whichever comes
  // second finds the state already Owned and stops here.
  if (o->state == state) return;
  o->state = state;
  auto callback = state == Owner::State::Owned ? o->acquired : o->lost;
  if (callback) callback(o->connection.get(), o->name.c_str(), o->user_data);
}

void on_name_signal(YDBusConnection *, const char *, const char *, const char *,
                    const char *signal_name, YVariant *parameters, ypointer key) {
  auto o = lookup(id_of(key));
  if (!o || !y_variant_is_of_type(parameters, Y_VARIANT_TYPE("(s)"))) return;
  YVariantPtr name = YVariantPtr::adopt(y_variant_get_child_value(parameters, 0));
  // The signal carries the name it concerns, and one connection may own several, so a signal about
  // another name is passed over.
  if (o->name != y_variant_get_string(name.get(), nullptr)) return;
  bool acquired = std::string(signal_name) == "NameAcquired";
  report(o, acquired ? Owner::State::Owned : Owner::State::Lost);
}

void on_request_name(YDBusConnection *, YVariant *reply, const YError *, ypointer key) {
  auto o = lookup(id_of(key));
  // A signal may have settled the state already. The reply is then the older news and must not
  // overwrite it: a NameLost that has been handled would otherwise be turned back into Owned.
  if (!o || o->state != Owner::State::Asking) return;
  // A failed call has no reply and leaves the answer at 0, which matches neither owner code and so
  // reports Lost.
  yuint answer = 0;
  if (reply && y_variant_is_of_type(reply, Y_VARIANT_TYPE("(u)"))) {
    YVariantPtr code = YVariantPtr::adopt(y_variant_get_child_value(reply, 0));
    answer = y_variant_get_uint32(code.get());
    if (answer == kInQueue) return;  // NameAcquired comes when it is our turn
  }
  report(o, answer == kPrimaryOwner || answer == kAlreadyOwner ? Owner::State::Owned
                                                               : Owner::State::Lost);
}

// Enters the record in the table before anything is sent, so that callbacks can find it. From here
// on the record is responsible for user_data and frees it when destroyed.
yuint add_owner(YDBusConnection *connection, const char *name, YBusNameAcquiredCallback acquired,
                YBusNameLostCallback lost, ypointer user_data, YDestroyNotify user_data_free) {
  auto o = std::make_shared<Owner>();
  o->id = next_id++;
  if (connection)
    o->connection = YDBusConnectionPtr(static_cast<YDBusConnection *>(y_object_ref(connection)));
  o->name = name;
  o->acquired = acquired;
  o->lost = lost;
  o->user_data = user_data;
  o->user_data_free = user_data_free;
  owners()[o->id] = o;
  return o->id;
}

// Reports the name lost from the main loop, as every other outcome.
void lose_later(yuint id) {
  // The id is looked up again when the deferred function runs, so a name unowned in the meantime
  // gets no report.
  ylem_dbus::defer([id] {
    if (auto o = lookup(id)) report(o, Owner::State::Lost);
  });
}

}  // namespace

yuint y_bus_own_name_on_connection(YDBusConnection *connection, const char *name,
                                   YBusNameOwnerFlags flags,
                                   YBusNameAcquiredCallback name_acquired_handler,
                                   YBusNameLostCallback name_lost_handler, ypointer user_data,
                                   YDestroyNotify user_data_free) {
  y_return_val_if_fail(connection != nullptr, 0);
  // Unique names are refused because the bus assigns them itself; they cannot be requested. On
  // failure no record is made and user_data_free is not called.
  y_return_val_if_fail(name != nullptr && y_dbus_is_name(name) && !y_dbus_is_unique_name(name), 0);
  yuint id = add_owner(connection, name, name_acquired_handler, name_lost_handler, user_data,
                       user_data_free);
  auto o = lookup(id);
  if (!connection->has_unique_name() || y_dbus_connection_is_closed(connection)) {
    lose_later(id);
    return id;
  }
  // The hook captures the id and not the record, which holds the connection; a captured record
  // would form a reference cycle.
  o->close_hook = connection->add_close_hook([id] {
    if (auto o = lookup(id)) report(o, Owner::State::Lost);
  });
  auto subscribe = [&](const char *member) {
    return y_dbus_connection_signal_subscribe(connection, kBus, kBus, member, kBusPath, name,
                                              Y_DBUS_SIGNAL_FLAGS_NONE, on_name_signal, key_of(id),
                                              nullptr);
  };
  o->acquired_signal = subscribe("NameAcquired");
  o->lost_signal = subscribe("NameLost");
  // The temporary array of arguments lives until the end of this whole statement, long enough for
  // the tuple to be built from it.
  y_dbus_connection_call(
      connection, kBus, kBusPath, kBus, "RequestName",
      y_variant_new_tuple(
          std::array<YVariant *, 2>{y_variant_new_string(name), y_variant_new_uint32(flags)}.data(),
          2),
      Y_VARIANT_TYPE("(u)"), Y_DBUS_CALL_FLAGS_NONE, -1, on_request_name, key_of(id));
  return id;
}

yuint y_bus_own_name(YBusType bus_type, const char *name, YBusNameOwnerFlags flags,
                     YBusNameAcquiredCallback name_acquired_handler,
                     YBusNameLostCallback name_lost_handler, ypointer user_data,
                     YDestroyNotify user_data_free) {
  y_return_val_if_fail(name != nullptr && y_dbus_is_name(name) && !y_dbus_is_unique_name(name), 0);
  YErrorHolder error;
  YDBusConnectionPtr bus(y_bus_get_sync(bus_type, error.out()));
  if (bus)
    return y_bus_own_name_on_connection(bus.get(), name, flags, name_acquired_handler,
                                        name_lost_handler, user_data, user_data_free);
  yuint id =
      add_owner(nullptr, name, name_acquired_handler, name_lost_handler, user_data, user_data_free);
  // Without a bus, the lost handler is called with a null connection, after the caller has
  // received the id.
  lose_later(id);
  return id;
}

void y_bus_unown_name(yuint owner_id) {
  auto o = lookup(owner_id);
  if (!o) {
    y_warning("There is no name owner with id %u", owner_id);
    return;
  }
  // A request that is still unanswered or waiting in the queue is released too, or the name could
  // be granted after the caller has given it up. No callback is passed, so the result is ignored.
  if (o->connection && o->state != Owner::State::Lost && !o->connection->closed())
    y_dbus_connection_call(
        o->connection.get(), kBus, kBusPath, kBus, "ReleaseName",
        y_variant_new_tuple(std::array<YVariant *, 1>{y_variant_new_string(o->name.c_str())}.data(),
                            1),
        nullptr, Y_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  // The local pointer keeps the record alive until the function returns, so the user data is freed
  // when the id has already left the table.
  owners().erase(owner_id);
}
