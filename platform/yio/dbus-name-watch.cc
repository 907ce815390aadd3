// Watching a bus name appear and vanish (with auto-start when asked), from
// NameOwnerChanged and a first GetNameOwner.
#include "yio/dbus-name-watch.h"

#include <map>
#include <memory>
#include <string>

#include "yio/dbus-connection-private.h"
#include "yio/dbus-names.h"
#include "yio/sd-bus-loader.h"
#include "ylem/error.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"

namespace {

// Tracks who owns a bus name and turns that into appeared and vanished callbacks. Each watch is a
// record in a table keyed by id, and the bus callbacks carry the id instead of a pointer, so one
// that arrives after an unwatch finds nothing and does nothing. A watch first subscribes to owner
// changes, then optionally asks for the service to be started, then asks for the current owner.
// The answer and later changes meet in owner_is, which compares them with the recorded state to
// decide what to report.
constexpr const char kBus[] = "org.freedesktop.DBus";
constexpr const char kBusPath[] = "/org/freedesktop/DBus";

struct Watcher {
  yuint id = 0;
  YDBusConnection *connection = nullptr;  // holds a reference; null without a bus
  std::string name;
  YBusNameWatcherFlags flags = Y_BUS_NAME_WATCHER_FLAGS_NONE;
  YBusNameAppearedCallback appeared = nullptr;
  YBusNameVanishedCallback vanished = nullptr;
  ypointer user_data = nullptr;
  YDestroyNotify user_data_free = nullptr;

  // Unknown is kept apart from NotOwned so that a first answer of "no owner" still counts as a
  // change and is reported.
  enum class State { Unknown, Owned, NotOwned } state = State::Unknown;
  std::string owner;
  bool initialized = false;  // GetNameOwner has answered
  // Dropping a slot cancels what it stands for: match is the signal subscription, pending the one
  // method call in flight. The start request and the owner question use pending in turn.
  sd_bus_slot *match = nullptr;
  sd_bus_slot *pending = nullptr;
  yuint close_hook = 0;
  yuint idle = 0;

  // The slots and the close hook go before the reference to the connection, which they depend on.
  // A close hook exists only where a connection was set, so that line needs no null check.
  ~Watcher() {
    y__sd_bus_slot_unref(match);
    y__sd_bus_slot_unref(pending);
    if (idle) y_source_remove(idle);
    if (close_hook) connection->remove_close_hook(close_hook);
    if (user_data_free) user_data_free(user_data);
    if (connection) y_object_unref(connection);
  }
};

// The table is allocated once and not freed, so watches left at exit are not torn down during
// static destruction.
std::map<yuint, std::shared_ptr<Watcher>> &watchers() {
  static auto *table = new std::map<yuint, std::shared_ptr<Watcher>>();
  return *table;
}
// Ids start at 1 because 0 is what the watch functions return for bad arguments.
yuint next_id = 1;

// The callbacks may unwatch; the shared pointer keeps the record alive
// until they return.
void report_appeared(const std::shared_ptr<Watcher> &w, const std::string &owner) {
  w->state = Watcher::State::Owned;
  w->owner = owner;
  if (w->appeared) w->appeared(w->connection, w->name.c_str(), owner.c_str(), w->user_data);
}

void report_vanished(const std::shared_ptr<Watcher> &w) {
  w->state = Watcher::State::NotOwned;
  w->owner.clear();
  if (w->vanished) w->vanished(w->connection, w->name.c_str(), w->user_data);
}

std::shared_ptr<Watcher> lookup(yuint id) {
  auto it = watchers().find(id);
  return it == watchers().end() ? nullptr : it->second;
}

// Takes the current owner, empty for none, and reports only differences. With ":1.5" recorded, a
// second ":1.5" is silent, ":1.9" gives vanished and then appeared with ":1.9", and an empty owner
// gives vanished alone.
void owner_is(const std::shared_ptr<Watcher> &w, const std::string &new_owner) {
  if (new_owner.empty()) {
    if (w->state != Watcher::State::NotOwned) report_vanished(w);
    return;
  }
  if (w->state == Watcher::State::Owned) {
    if (w->owner == new_owner) return;
    report_vanished(w);
    // The caller's shared pointer is still valid here even after an unwatch, so the table has to
    // be asked whether the watch still exists.
    if (!lookup(w->id)) return;  // unwatched from the callback
  }
  report_appeared(w, new_owner);
}

int on_name_owner_changed(sd_bus_message *m, void *userdata, sd_bus_error *) {
  auto w = lookup(static_cast<yuint>(reinterpret_cast<uintptr_t>(userdata)));
  // Before GetNameOwner answers, its answer is newer than any change.
  if (!w || !w->initialized) return 0;
  const char *name, *old_owner, *new_owner;
  // The three strings point into the message, so the new owner is copied into the record before
  // this handler returns.
  if (y__sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return 0;
  if (w->name != name) return 0;
  owner_is(w, new_owner);
  return 0;
}

int on_get_name_owner(sd_bus_message *reply, void *userdata, sd_bus_error *) {
  auto w = lookup(static_cast<yuint>(reinterpret_cast<uintptr_t>(userdata)));
  if (!w) return 0;
  w->pending = y__sd_bus_slot_unref(w->pending);
  w->initialized = true;
  const char *owner = nullptr;
  // The bus answers GetNameOwner with an error when nobody owns the name, so an error here is an
  // ordinary outcome. Other errors and unreadable replies are treated the same way.
  if (y__sd_bus_message_is_method_error(reply, nullptr) ||
      y__sd_bus_message_read(reply, "s", &owner) < 0 || !owner)
    owner_is(w, "");
  else
    owner_is(w, owner);
  return 0;
}

// Sends the question whose answer opens the watch to later changes. If it cannot be sent, that
// counts as an answer of "no owner"; otherwise initialized would stay false and every change would
// be ignored.
void ask_owner(const std::shared_ptr<Watcher> &w) {
  int r = y__sd_bus_call_method_async(
      w->connection->bus(), &w->pending, kBus, kBusPath, kBus, "GetNameOwner", on_get_name_owner,
      reinterpret_cast<void *>(uintptr_t{w->id}), "s", w->name.c_str());
  if (r < 0) {
    w->initialized = true;
    owner_is(w, "");
  }
}

int on_start_service(sd_bus_message *, void *userdata, sd_bus_error *) {
  // Started, already running or not activatable: the owner question decides.
  auto w = lookup(static_cast<yuint>(reinterpret_cast<uintptr_t>(userdata)));
  if (!w) return 0;
  // The finished start request has to leave pending before ask_owner stores its own slot there.
  w->pending = y__sd_bus_slot_unref(w->pending);
  ask_owner(w);
  return 0;
}

bool report_unwatchable(ypointer data) {
  auto w = lookup(static_cast<yuint>(reinterpret_cast<uintptr_t>(data)));
  if (!w) return false;
  // Returning false removes the idle source, so its id is cleared first; the destructor would
  // otherwise try to remove it again.
  w->idle = 0;
  w->initialized = true;
  report_vanished(w);
  return false;
}

}  // namespace

yuint y_bus_watch_name_on_connection(YDBusConnection *connection, const char *name,
                                     YBusNameWatcherFlags flags,
                                     YBusNameAppearedCallback name_appeared_handler,
                                     YBusNameVanishedCallback name_vanished_handler,
                                     ypointer user_data, YDestroyNotify user_data_free) {
  y_return_val_if_fail(connection != nullptr, 0);
  y_return_val_if_fail(name != nullptr, 0);

  auto w = std::make_shared<Watcher>();
  w->id = next_id++;
  w->connection = static_cast<YDBusConnection *>(y_object_ref(connection));
  w->name = name;
  w->flags = flags;
  w->appeared = name_appeared_handler;
  w->vanished = name_vanished_handler;
  w->user_data = user_data;
  w->user_data_free = user_data_free;
  watchers()[w->id] = w;
  void *key = reinterpret_cast<void *>(uintptr_t{w->id});

  yuint id = w->id;
  // The hook captures the id, not the shared pointer: the record holds the connection, and a hook
  // holding the record would close a reference cycle. On closing, both slots are dropped, so no
  // late answer can follow the vanished report.
  w->close_hook = connection->add_close_hook([id] {
    auto w = lookup(id);
    if (!w) return;
    w->match = y__sd_bus_slot_unref(w->match);
    w->pending = y__sd_bus_slot_unref(w->pending);
    w->initialized = true;
    if (w->state != Watcher::State::NotOwned) report_vanished(w);
  });

  // The name check also protects the match rule below: a valid name holds only letters, digits,
  // '_', '-', '.' and ':', so it cannot end the quoted arg0 value early.
  bool watchable = y_dbus_is_name(name) && connection->has_unique_name() &&
                   !y_dbus_connection_is_closed(connection);
  if (watchable) {
    std::string rule = std::string("type='signal',sender='") + kBus + "',path='" + kBusPath +
                       "',interface='" + kBus + "',member='NameOwnerChanged',arg0='" + name + "'";
    // The subscription is sent before the owner question. In the other order, a change between the
    // answer and the subscription would be lost.
    int r = y__sd_bus_add_match_async(connection->bus(), &w->match, rule.c_str(),
                                      on_name_owner_changed, nullptr, key);
    if (r < 0) watchable = false;
  }
  if (!watchable) {
    w->idle = y_idle_add(report_unwatchable, key);
    return id;
  }
  if (flags & Y_BUS_NAME_WATCHER_FLAGS_AUTO_START) {
    int r =
        y__sd_bus_call_method_async(connection->bus(), &w->pending, kBus, kBusPath, kBus,
                                    "StartServiceByName", on_start_service, key, "su", name, 0u);
    if (r < 0) ask_owner(w);
  } else {
    ask_owner(w);
  }
  return id;
}

// Erasing drops the table's reference. If the call comes from one of the watch's own callbacks,
// the reporting function still holds another, and the record with its user data is destroyed after
// the callback returns.
void y_bus_unwatch_name(yuint watcher_id) {
  auto it = watchers().find(watcher_id);
  if (it == watchers().end()) {
    y_warning("There is no name watch with id %u", watcher_id);
    return;
  }
  watchers().erase(it);
}

yuint y_bus_watch_name(YBusType bus_type, const char *name, YBusNameWatcherFlags flags,
                       YBusNameAppearedCallback name_appeared_handler,
                       YBusNameVanishedCallback name_vanished_handler, ypointer user_data,
                       YDestroyNotify user_data_free) {
  y_return_val_if_fail(name != nullptr, 0);
  YErrorHolder error;
  YDBusConnectionPtr bus(y_bus_get_sync(bus_type, error.out()));
  if (bus)
    return y_bus_watch_name_on_connection(bus.get(), name, flags, name_appeared_handler,
                                          name_vanished_handler, user_data, user_data_free);
  // No bus: the name is reported vanished once, with no connection.
  auto w = std::make_shared<Watcher>();
  // The record has neither a connection nor an appeared handler, since vanished is the one outcome
  // left. The idle source delivers it after the caller has received the id.
  w->id = next_id++;
  w->name = name;
  w->vanished = name_vanished_handler;
  w->user_data = user_data;
  w->user_data_free = user_data_free;
  watchers()[w->id] = w;
  w->idle = y_idle_add(report_unwatchable, reinterpret_cast<void *>(uintptr_t{w->id}));
  return w->id;
}
