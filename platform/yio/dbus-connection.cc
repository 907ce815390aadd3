// Connections to a message bus or an address on sd-bus: calls with their
// timeouts, signal subscriptions, and the shared session and system buses.
#include "yio/dbus-connection.h"

#include <systemd/sd-bus.h>

#include "yio/sd-bus-loader.h"
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <type_traits>

#include "yio/dbus-connection-private.h"
#include "yio/dbus-message.h"
#include "ylem/sd-loader.h"
#include "yio/dbus-names.h"
#include "ylem/error.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"

namespace {

// Wraps an sd-bus connection in a reference-counted object that lives on the default main context,
// and turns sd-bus's negative errno results into YError values. open_bus() blocks through the
// handshake; afterwards the event loop brings messages in, with on_message() taking method calls
// and the disconnect, on_call_reply() ending asynchronous calls and on_signal() serving
// subscriptions. Blocking and asynchronous calls share new_call() and read_reply(). Callbacks may
// unsubscribe or drop the last reference, so the code around them works on copies and holds a
// reference of its own.
constexpr uint64_t kDefaultTimeoutUsec = 25 * 1000 * 1000ull;

// Indexed by YBusType. The entries own no reference: the destructor clears its own entry, so a bus
// goes away when its last user lets go.
YDBusConnection *shared_buses[3];

// The monotonic clock is used so that setting the system time cannot move a deadline. For example,
// 2 s and 500000 ns give 2000500.
uint64_t now_usec() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

YType connection_type() {
  // The static initializer runs once, so the type and its "closed" signal are registered together,
  // before the first connection is constructed.
  static YType type = [] {
    y_type_ensure(Y_TYPE_OBJECT);
    YType t = y_type_register_static(Y_TYPE_OBJECT, "YDBusConnection");
    // "closed" (connection, remote peer vanished, user data).
    yuint closed = y_signal_new("closed", t, Y_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                y_cclosure_marshal_VOID__BOOLEAN, Y_TYPE_NONE, 1, Y_TYPE_BOOLEAN);
    y_signal_set_va_marshaller(closed, t, y_cclosure_marshal_VOID__BOOLEANv);
    return t;
  }();
  return type;
}

// The address is named: a user with a stale or mistyped bus address sees
// which one was tried.
bool set_connect_error(YError **error, const std::string &address, int r) {
  y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_FAILED, "Could not connect to '%s': %s",
              address.c_str(), strerror(-r));
  return false;
}

// Opens, authenticates and (for a bus) registers; null and an error on failure.
YDBusConnection *open_bus(const std::string &address, bool bus_client, YBusType type,
                          YError **error) {
  sd_bus *bus = nullptr;
  int r = y__sd_bus_new(&bus);
  if (r < 0) {
    set_connect_error(error, address, r);
    return nullptr;
  }
  if ((r = y__sd_bus_set_address(bus, address.c_str())) < 0 ||
      (r = y__sd_bus_set_bus_client(bus, bus_client)) < 0 || (r = y__sd_bus_start(bus)) < 0) {
    // No connection object owns the bus yet, so it is released directly. Later failures unref the
    // object instead, and its destructor closes the bus.
    y__sd_bus_unref(bus);
    if (r == -EINVAL)
      y_set_error(error, Y_DBUS_ERROR, Y_DBUS_ERROR_BAD_ADDRESS, "Invalid D-Bus address '%s'",
                  address.c_str());
    else
      set_connect_error(error, address, r);
    return nullptr;
  }
  auto *c = new YDBusConnection(bus, type);
  // Authentication (and for a bus the reply to Hello) within the default
  // timeout: a peer that accepts and then says nothing must not hang us.
  uint64_t deadline = now_usec() + kDefaultTimeoutUsec;
  // Zero means the handshake is still going on, a positive value that it is done and a negative
  // one that it failed. Whichever way the loop ends, r holds the result for the checks below.
  while ((r = y__sd_bus_is_ready(bus)) == 0) {
    if ((r = y__sd_bus_process(bus, nullptr)) < 0) break;
    // Something was handled, so more may be waiting already; the loop sleeps only once there is
    // nothing left to process.
    if (r > 0) continue;
    uint64_t now = now_usec();
    if (now >= deadline) {
      r = -ETIMEDOUT;
      break;
    }
    // The wait takes a time span, not a point in time, so only what is left until the deadline is
    // passed. A wait that runs out comes round again and meets the deadline check.
    if ((r = y__sd_bus_wait(bus, deadline - now)) < 0) break;
  }
  const char *unique = nullptr;
  // Only a bus hands out unique names, so a direct peer connection skips this and is left without
  // one.
  if (r >= 0 && bus_client) r = y__sd_bus_get_unique_name(bus, &unique);
  if (r < 0) {
    y_object_unref(c);
    if (r == -ETIMEDOUT)
      y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_TIMED_OUT,
                  "Could not connect to '%s': Timeout was reached", address.c_str());
    else
      set_connect_error(error, address, r);
    return nullptr;
  }
  if (bus_client) c->set_unique_name(unique);
  return c;
}

// Passes ok through, so that callers can chain several checks in one condition and stop at the
// first that fails.
bool check_name(YError **error, bool ok, const char *what, const char *value) {
  if (!ok)
    y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_ARGUMENT, "'%s' is not a valid %s",
                value ? value : "(null)", what);
  return ok;
}

// Holds the argument variant for the length of a function. Each user builds it before its
// precondition checks, so the early returns let go of the variant as well.
struct SinkedArgs {
  explicit SinkedArgs(YVariant *v) : value(v) {}
  YVariantPtr value;
};

// Infinite is tested first and becomes UINT64_MAX, which sd-bus takes as no limit. Otherwise 500
// gives 500000, while 0 or a negative value gives the default of 25 seconds.
uint64_t timeout_usec(int timeout_msec) {
  return timeout_msec == Y_DBUS_TIMEOUT_INFINITE ? UINT64_MAX
         : timeout_msec <= 0                     ? kDefaultTimeoutUsec
                                                 : static_cast<uint64_t>(timeout_msec) * 1000;
}

// A method call with its arguments, or null and an error when a name or an
// argument is refused.
sd_bus_message *new_call(YDBusConnection *connection, const char *bus_name, const char *object_path,
                         const char *interface_name, const char *method_name, YVariant *args,
                         YDBusCallFlags flags, YError **error) {
  // The first check that fails ends the condition, so the error is set only once. A null bus name
  // or interface skips its check, as a call may leave out either.
  if ((bus_name && !check_name(error, y_dbus_is_name(bus_name), "bus name", bus_name)) ||
      !check_name(error, y_variant_is_object_path(object_path), "object path", object_path) ||
      (interface_name && !check_name(error, y_dbus_is_interface_name(interface_name),
                                     "interface name", interface_name)) ||
      !check_name(error, y_dbus_is_member_name(method_name), "member name", method_name))
    return nullptr;
  sd_bus_message *m = nullptr;
  int r = y__sd_bus_message_new_method_call(connection->bus(), &m, bus_name, object_path,
                                            interface_name, method_name);
  if (r < 0) {
    y_dbus_error_set_from_sd_bus(error, r, nullptr);
    return nullptr;
  }
  if (flags & Y_DBUS_CALL_FLAGS_NO_AUTO_START) y__sd_bus_message_set_auto_start(m, 0);
  // The body goes in last; if it cannot be encoded, the half-built message is dropped here and the
  // caller gets only the error.
  if (!y_dbus_message_append_body(m, args, error)) {
    y__sd_bus_message_unref(m);
    return nullptr;
  }
  return m;
}

// The reply's arguments, or null and an error when they do not decode or
// are not of reply_type (null: any).
YVariant *read_reply(sd_bus_message *reply, const YVariantType *reply_type, const char *method_name,
                     YError **error) {
  YVariant *result = y_dbus_message_read_body(reply, error);
  if (result && reply_type && !y_variant_is_of_type(result, reply_type)) {
    std::string expected = y_variant_type_string(reply_type);
    y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_ARGUMENT,
                "Method '%s' returned type '%s', but expected '%s'", method_name,
                y_variant_get_type_string(result), expected.c_str());
    // The error text reads the type string from result, so the unref has to come after it.
    y_variant_unref(result);
    return nullptr;
  }
  return result;
}

}  // namespace

// Takes over the caller's reference to the bus. The filter sees incoming messages, attaching lets
// the default main context drive the connection, and the post source runs on_loop_iteration() once
// other sources have been served.
_YDBusConnection::_YDBusConnection(sd_bus *bus, YBusType bus_type)
    : YObjectBase(connection_type()), bus_(bus), bus_type_(bus_type) {
  y__sd_bus_add_filter(bus_, &filter_, &YDBusConnection::on_message, this);
  sd_event *event = y_main_context_get_sd_event(y_main_context_default());
  y__sd_bus_attach_event(bus_, event, SD_EVENT_PRIORITY_NORMAL);
  y__sd_event_add_post(event, &drain_, &YDBusConnection::on_loop_iteration, this);
}

_YDBusConnection::~_YDBusConnection() {
  // The entry may already belong to a newer connection, opened after this one was closed, and must
  // then be left alone.
  if (bus_type_ != Y_BUS_TYPE_NONE && shared_buses[bus_type_] == this)
    shared_buses[bus_type_] = nullptr;
  for (auto &[id, sub] : subscriptions) {
    // The slot goes before the user data, so that no signal can reach a callback whose data has
    // been freed.
    y__sd_bus_slot_unref(sub.slot);
    if (sub.user_data_free) sub.user_data_free(sub.user_data);
  }
  y__sd_bus_slot_unref(filter_);
  // The last reference may be dropped inside on_loop_iteration(), while the event loop is still
  // dispatching this source, so it is switched off before it is released.
  y__sd_event_source_set_enabled(drain_, SD_EVENT_OFF);
  y__sd_event_source_unref(drain_);
  y__sd_bus_detach_event(bus_);
  // Flushing waits for a connection that is still authenticating.
  if (y__sd_bus_is_ready(bus_) > 0)
    y__sd_bus_flush_close_unref(bus_);
  else
    y__sd_bus_close_unref(bus_);
}

yuint YDBusConnection::add_close_hook(std::function<void()> hook) {
  // Ids start at 1 and grow, and the map is sorted by id, so hooks run in the order they were
  // added.
  yuint id = next_hook_id_++;
  close_hooks_[id] = std::move(hook);
  return id;
}

void YDBusConnection::remove_close_hook(yuint id) { close_hooks_.erase(id); }

int YDBusConnection::on_message(sd_bus_message *m, void *userdata, sd_bus_error *) {
  auto *self = static_cast<YDBusConnection *>(userdata);
  uint8_t type = 0;
  y__sd_bus_message_get_type(m, &type);
  // Returning 1 tells sd-bus that the call has been dealt with. With 0 it goes on to its other
  // handlers, and in the end answers an unknown call with an error itself.
  if (type == SD_BUS_MESSAGE_METHOD_CALL) return ylem_dbus::dispatch(self, m) ? 1 : 0;
  // sd-bus makes up this local signal when the connection ends; it does not come from the peer.
  if (y__sd_bus_message_is_signal(m, "org.freedesktop.DBus.Local", "Disconnected"))
    self->handle_disconnect();
  return 0;
}

// sd-bus handles one message each time the loop wakes for the connection,
// so a burst would cost a wake-up per message. Once per loop iteration the
// messages already waiting are handled here too, a bounded number so that
// other sources still get their turn.
int YDBusConnection::on_loop_iteration(sd_event_source *, void *userdata) {
  constexpr int kMaxMessagesPerIteration = 1024;
  auto *self = static_cast<YDBusConnection *>(userdata);
  y_object_ref(self);  // a callback may drop the last reference
  // Ends early when no message is left, when processing fails, or when one of the messages was the
  // disconnect.
  for (int i = 0; i < kMaxMessagesPerIteration && !self->closed_; ++i)
    if (y__sd_bus_process(self->bus_, nullptr) <= 0) break;
  y_object_unref(self);
  return 0;
}

void YDBusConnection::handle_disconnect() {
  if (closed_) return;
  // Set before any hook runs, so hooks and handlers already see the connection as closed, and a
  // second disconnect does nothing.
  closed_ = true;
  y_object_ref(this);  // a hook or handler may drop the last reference
  // Walking a copy lets a hook add or remove hooks. The lookup skips one that an earlier hook
  // removed, and hooks added meanwhile are not run.
  auto hooks = close_hooks_;
  for (auto &[id, hook] : hooks)
    if (close_hooks_.count(id)) hook();
  y_signal_emit_by_name(this, "closed", TRUE);
  y_object_unref(this);
}

YDBusConnection *y_bus_get_sync(YBusType bus_type, YError **error) {
  y_return_val_if_fail(bus_type == Y_BUS_TYPE_SYSTEM || bus_type == Y_BUS_TYPE_SESSION, nullptr);
  // Returns the live shared connection with a new reference for the caller. One that has closed is
  // taken out of the table, so the code below opens a fresh one while old users keep theirs.
  if (YDBusConnection *c = shared_buses[bus_type]) {
    if (!c->closed()) return static_cast<YDBusConnection *>(y_object_ref(c));
    shared_buses[bus_type] = nullptr;
  }
  std::string address;
  if (bus_type == Y_BUS_TYPE_SYSTEM) {
    const char *env = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    address = env && *env ? env : "unix:path=/run/dbus/system_bus_socket";
  } else {
    // The explicit address wins, and an empty variable counts as unset. Without it, a runtime
    // directory of /run/user/1000 gives unix:path=/run/user/1000/bus.
    const char *env = getenv("DBUS_SESSION_BUS_ADDRESS");
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (env && *env) {
      address = env;
    } else if (runtime && *runtime) {
      address = std::string("unix:path=") + runtime + "/bus";
    } else {
      y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED,
                          "Cannot find the session bus: DBUS_SESSION_BUS_ADDRESS is not set");
      return nullptr;
    }
  }
  YDBusConnection *c = open_bus(address, true, bus_type, error);
  // Only a connection that finished its handshake is shared, so a failed attempt is tried afresh
  // next time. The caller owns the reference from construction.
  if (c) shared_buses[bus_type] = c;
  return c;
}

YDBusConnection *y_dbus_connection_new_for_address_sync(const char *address,
                                                        YDBusConnectionFlags flags,
                                                        YError **error) {
  y_return_val_if_fail(address != nullptr, nullptr);
  bool bus_client = (flags & Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION) != 0;
  return open_bus(address, bus_client, Y_BUS_TYPE_NONE, error);
}

const char *y_dbus_connection_get_unique_name(YDBusConnection *connection) {
  y_return_val_if_fail(connection != nullptr, nullptr);
  return connection->has_unique_name() ? connection->unique_name().c_str() : nullptr;
}

yboolean y_dbus_connection_is_closed(YDBusConnection *connection) {
  y_return_val_if_fail(connection != nullptr, TRUE);
  // sd-bus may know that the connection is gone before the disconnect message has been handled, so
  // both are asked.
  return connection->closed() || y__sd_bus_is_open(connection->bus()) <= 0;
}

YVariant *y_dbus_connection_call_sync(YDBusConnection *connection, const char *bus_name,
                                      const char *object_path, const char *interface_name,
                                      const char *method_name, YVariant *parameters,
                                      const YVariantType *reply_type, YDBusCallFlags flags,
                                      int timeout_msec, YError **error) {
  SinkedArgs args(parameters);
  y_return_val_if_fail(connection != nullptr, nullptr);
  sd_bus_message *m = new_call(connection, bus_name, object_path, interface_name, method_name,
                               args.value.get(), flags, error);
  if (!m) return nullptr;
  uint64_t usec = timeout_usec(timeout_msec);
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = nullptr;
  // Blocks until the reply, an error or the timeout. On failure the error details are in e and
  // there is no reply to release.
  int r = y__sd_bus_call(connection->bus(), m, usec, &e, &reply);
  y__sd_bus_message_unref(m);
  if (r < 0) {
    y_dbus_error_set_from_sd_bus(error, r, &e);
    y__sd_bus_error_free(&e);
    return nullptr;
  }
  YVariant *result = read_reply(reply, reply_type, method_name, error);
  y__sd_bus_message_unref(reply);
  return result;
}

namespace {

// Everything an asynchronous call needs once its caller has returned. The method name and reply
// type are copied, as the caller's strings may be gone by then, and the reference keeps the
// connection alive until the answer.
struct PendingCall {
  YDBusConnectionPtr connection;
  YDBusCallCallback callback;
  ypointer user_data;
  std::optional<std::string> reply_type;
  std::string method;
};

// Ends a call exactly once. The callback gets the reply and error on loan, and deleting the call
// afterwards drops its connection reference, which may be the last.
void finish_call(PendingCall *call, YVariant *reply, const YError *error) {
  if (call->callback) call->callback(call->connection.get(), reply, error, call->user_data);
  delete call;
}

int on_call_reply(sd_bus_message *reply, void *userdata, sd_bus_error *) {
  auto *call = static_cast<PendingCall *>(userdata);
  YErrorHolder error;
  YVariantPtr result;
  if (const sd_bus_error *e = y__sd_bus_message_get_error(reply)) {
    // A connection that closes answers what is pending with a made-up
    // "no reply": say what happened instead.
    int r =
        y__sd_bus_is_open(call->connection->bus()) > 0 ? -y__sd_bus_error_get_errno(e) : -ENOTCONN;
    y_dbus_error_set_from_sd_bus(error.out(), r, e);
  } else {
    result = YVariantPtr::adopt(
        read_reply(reply, call->reply_type ? Y_VARIANT_TYPE(call->reply_type->c_str()) : nullptr,
                   call->method.c_str(), error.out()));
  }
  // Exactly one of the two is set: a reply that does not decode or has the wrong type reaches the
  // callback as an error, just like a refusal by the peer.
  finish_call(call, result.get(), error.get());
  return 0;
}

}  // namespace

void y_dbus_connection_call(YDBusConnection *connection, const char *bus_name,
                            const char *object_path, const char *interface_name,
                            const char *method_name, YVariant *parameters,
                            const YVariantType *reply_type, YDBusCallFlags flags, int timeout_msec,
                            YDBusCallCallback callback, ypointer user_data) {
  SinkedArgs args(parameters);
  y_return_if_fail(connection != nullptr);
  // From here on each path ends in finish_call(), so the callback runs once. A null connection has
  // already returned without calling it.
  auto *call =
      new PendingCall{YDBusConnectionPtr(static_cast<YDBusConnection *>(y_object_ref(connection))),
                      callback, user_data, std::nullopt, method_name ? method_name : ""};
  if (reply_type) call->reply_type = y_variant_type_string(reply_type);
  YErrorHolder error;
  sd_bus_message *m = new_call(connection, bus_name, object_path, interface_name, method_name,
                               args.value.get(), flags, error.out());
  // Once the call is sent, on_call_reply() owns it. If there is no message, r stays 0 and the
  // error from new_call() is kept; if sending fails, the error is made from r below.
  int r = m ? y__sd_bus_call_async(connection->bus(), nullptr, m, on_call_reply, call,
                                   timeout_usec(timeout_msec))
            : 0;
  // sd-bus holds its own reference to a message it has queued, so this one can go whether or not
  // the send worked.
  y__sd_bus_message_unref(m);
  if (m && r < 0) y_dbus_error_set_from_sd_bus(error.out(), r, nullptr);
  if (error) {
    // Refused calls are answered from the loop too, like every other outcome.
    auto *failure = error.release();
    // Both pointers are handed to the closure. The error is freed after finish_call(), because the
    // callback still reads it.
    ylem_dbus::defer([call, failure] {
      finish_call(call, nullptr, failure);
      y_error_free(failure);
    });
  }
}

yboolean y_dbus_connection_emit_signal(YDBusConnection *connection,
                                       const char *destination_bus_name, const char *object_path,
                                       const char *interface_name, const char *signal_name,
                                       YVariant *parameters, YError **error) {
  // Held for the whole function, as the body is only encoded after the names have been checked.
  SinkedArgs args(parameters);
  y_return_val_if_fail(connection != nullptr, FALSE);
  if ((destination_bus_name && !check_name(error, y_dbus_is_name(destination_bus_name), "bus name",
                                           destination_bus_name)) ||
      !check_name(error, y_variant_is_object_path(object_path), "object path", object_path) ||
      !check_name(error, y_dbus_is_interface_name(interface_name), "interface name",
                  interface_name) ||
      !check_name(error, y_dbus_is_member_name(signal_name), "member name", signal_name))
    return FALSE;
  sd_bus_message *m = nullptr;
  int r =
      y__sd_bus_message_new_signal(connection->bus(), &m, object_path, interface_name, signal_name);
  // Without a destination the signal is a broadcast; with one it goes to that name alone.
  if (r >= 0 && destination_bus_name)
    r = y__sd_bus_message_set_destination(m, destination_bus_name);
  if (r < 0) {
    y__sd_bus_message_unref(m);
    y_dbus_error_set_from_sd_bus(error, r, nullptr);
    return FALSE;
  }
  if (!y_dbus_message_append_body(m, args.value.get(), error)) {
    y__sd_bus_message_unref(m);
    return FALSE;
  }
  // This may only queue the message. A caller that has to know it was written out uses
  // y_dbus_connection_flush_sync() afterwards.
  r = y__sd_bus_send(connection->bus(), m, nullptr);
  y__sd_bus_message_unref(m);
  if (r < 0) {
    y_dbus_error_set_from_sd_bus(error, r, nullptr);
    return FALSE;
  }
  return TRUE;
}

yboolean y_dbus_connection_flush_sync(YDBusConnection *connection, YError **error) {
  y_return_val_if_fail(connection != nullptr, FALSE);
  int r = y__sd_bus_flush(connection->bus());
  if (r < 0) {
    y_dbus_error_set_from_sd_bus(error, r, nullptr);
    return FALSE;
  }
  return TRUE;
}

namespace {

// What a match slot carries to on_signal(). It names the subscription by id and not by pointer, so
// one that has been removed is simply not found. The connection is not referenced, since it owns
// the slot.
struct SignalContext {
  YDBusConnection *connection;
  yuint id;
};

int on_signal(sd_bus_message *m, void *userdata, sd_bus_error *) {
  auto *ctx = static_cast<SignalContext *>(userdata);
  YDBusConnection *c = ctx->connection;
  auto it = c->subscriptions.find(ctx->id);
  if (it == c->subscriptions.end()) return 0;
  YErrorHolder error;
  YVariantPtr body = YVariantPtr::adopt(y_dbus_message_read_body(m, error.out()));
  if (!body) {
    y_warning("Ignoring a signal whose arguments do not decode: %s", error->message);
    return 0;
  }
  // The callback may unsubscribe, which erases the map entry and may free ctx, so it works from a
  // copy and from the local c. The reference keeps the connection alive until the callback
  // returns.
  YDBusConnection::Subscription sub = it->second;
  y_object_ref(c);
  sub.callback(c, y__sd_bus_message_get_sender(m), y__sd_bus_message_get_path(m),
               y__sd_bus_message_get_interface(m), y__sd_bus_message_get_member(m), body.get(),
               sub.user_data);
  y_object_unref(c);
  return 0;
}

std::string match_rule(const char *sender, const char *interface_name, const char *member,
                       const char *object_path, const char *arg0) {
  // Null parts are left out and match anything: with only the member "Changed" given, the rule is
  // type='signal',member='Changed'. A value such as it's is written as 'it'\''s'.
  std::string rule = "type='signal'";
  auto add = [&rule](const char *key, const char *value) {
    if (!value) return;
    rule += std::string(",") + key + "='";
    // Inside quotes only the quote itself needs care: close, escape, reopen.
    for (const char *p = value; *p; ++p)
      rule += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
    rule += "'";
  };
  add("sender", sender);
  add("interface", interface_name);
  add("member", member);
  add("path", object_path);
  add("arg0", arg0);
  return rule;
}

}  // namespace

yuint y_dbus_connection_signal_subscribe(YDBusConnection *connection, const char *sender,
                                         const char *interface_name, const char *member,
                                         const char *object_path, const char *arg0,
                                         YDBusSignalFlags, YDBusSignalCallback callback,
                                         ypointer user_data, YDestroyNotify user_data_free) {
  y_return_val_if_fail(connection != nullptr, 0);
  y_return_val_if_fail(callback != nullptr, 0);
  y_return_val_if_fail(!sender || y_dbus_is_name(sender), 0);
  y_return_val_if_fail(!object_path || y_variant_is_object_path(object_path), 0);
  y_return_val_if_fail(!interface_name || y_dbus_is_interface_name(interface_name), 0);
  y_return_val_if_fail(!member || y_dbus_is_member_name(member), 0);

  // Ids start at 1, so the 0 returned by the failed checks above cannot be mistaken for a
  // subscription.
  yuint id = connection->next_subscription_id++;
  auto *ctx = new SignalContext{connection, id};
  // A connection without a unique name is not on a bus, and its messages carry no sender, so
  // matching on one would let nothing through.
  std::string rule = match_rule(connection->has_unique_name() ? sender : nullptr, interface_name,
                                member, object_path, arg0);
  sd_bus_slot *slot = nullptr;
  int r = y__sd_bus_add_match(connection->bus(), &slot, rule.c_str(), on_signal, ctx);
  if (r < 0) {
    // The subscription stays registered so the id is valid; it just never
    // fires. A connection that is going away reports that through "closed".
    bool lost = r == -ECONNRESET || r == -ENOTCONN || y__sd_bus_is_open(connection->bus()) <= 0;
    if (!lost) y_warning("Cannot add the match rule %s: %s", rule.c_str(), strerror(-r));
    // No slot was made to take over the context, so it is freed here. The null slot is stored
    // below, and unsubscribing accepts it.
    delete ctx;
  } else {
    // Ties the context to the slot, so it is freed when the slot is, by an unsubscribe or by the
    // connection's destructor.
    y__sd_bus_slot_set_destroy_callback(slot,
                                        [](void *p) { delete static_cast<SignalContext *>(p); });
  }
  connection->subscriptions[id] = {slot, callback, user_data, user_data_free};
  return id;
}

void y_dbus_connection_signal_unsubscribe(YDBusConnection *connection, yuint subscription_id) {
  y_return_if_fail(connection != nullptr);
  auto it = connection->subscriptions.find(subscription_id);
  if (it == connection->subscriptions.end()) {
    y_warning("There is no signal subscription with id %u", subscription_id);
    return;
  }
  // The entry is copied and erased first, then the slot is released and the user data freed last.
  // The free function can therefore call back into the connection without meeting a half-removed
  // subscription.
  YDBusConnection::Subscription sub = it->second;
  connection->subscriptions.erase(it);
  y__sd_bus_slot_unref(sub.slot);
  if (sub.user_data_free) sub.user_data_free(sub.user_data);
}

namespace {

// Idle callbacks return the loop's "continue" type, whichever it is.
template <typename Result>
Result run_deferred(ypointer data) {
  (*static_cast<std::function<void()> *>(data))();
  // Zero means "do not continue", so the idle source is removed after one run.
  return Result(0);
}

}  // namespace

void ylem_dbus::defer(std::function<void()> fn) {
  using Result = std::invoke_result_t<YSourceFunc, ypointer>;
  // The function is moved to the heap, as it outlives this call. The destroy notify frees it, so
  // that also happens when the source is removed without having run.
  y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE, run_deferred<Result>,
                  new std::function<void()>(std::move(fn)),
                  [](ypointer data) { delete static_cast<std::function<void()> *>(data); });
}
