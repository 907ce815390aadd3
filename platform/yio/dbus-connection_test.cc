// The D-Bus client library against a private bus and the test service:
// value conversion both ways, calls, errors, timeouts, signals, name
// watching and the end of a connection.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "private-bus.h"
#include "process.h"
#include "yio/dbus-connection.h"
#include "yio/dbus-error.h"
#include "yio/dbus-name-watch.h"
#include "yio/dbus-test-loop.h"
#include "ylem/error.h"
#include "ylem/mainloop.h"
#include "ylem/variant.h"

namespace {

// Runs the client library against a private bus and a separately started service process, and
// compares replies, error texts and callback records with literals. The fixture starts the bus and
// one service and takes a session connection before each test body. Tests then send parsed value
// texts through echo or call other methods of the service directly. Signal and name-watch
// callbacks append text to a record on the test's stack, and spin_until waits until that record
// has grown as expected. A record therefore has to outlive the subscription or watch that points
// to it.
YVariantPtr parse(const char *type, const char *text) {
  YErrorHolder error;
  YVariantPtr v(
      y_variant_parse(type ? Y_VARIANT_TYPE(type) : nullptr, text, nullptr, nullptr, error.out()));
  EXPECT_TRUE(v) << text << ": " << (error ? error->message : "");
  return v;
}

std::string print(YVariant *v) { return y_variant_print_string(v, true); }

class DBusClient : public ::testing::Test {
 protected:
  // The order matters: the address must be in the environment before y_bus_get_sync, which is told
  // only the bus type, and the service's unique name must be known before a test subscribes by
  // sender. The fatal assertion at the end keeps the test body from running without a connection.
  void SetUp() override {
    // The last argument, 1, replaces an address already in the environment, so the tests do not
    // end up on the session bus of whoever runs them.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    service_unique = start_service();
    YErrorHolder error;
    c.reset(y_bus_get_sync(Y_BUS_TYPE_SESSION, error.out()));
    ASSERT_TRUE(c) << error->message;
  }

  // Starts one more service process, waits for its first line and returns that line's last word,
  // which the tests use as the service's unique name. With the output "ready :1.5" and a newline,
  // the space is at 5 and the newline at 10, so 10 - 5 - 1 = 4 characters from position 6 give
  // ":1.5". The space is searched from the end of all output, so nothing may follow the first line
  // yet.
  std::string start_service(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {YDBUS_TEST_SERVICE, "--address", bus.address()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    services.push_back(std::make_unique<cli::Process>(argv, bus.options()));
    EXPECT_TRUE(services.back()->wait_for_output("\n")) << services.back()->err();
    std::string line = services.back()->out();
    size_t space = line.rfind(' ');
    return line.substr(space + 1, line.find('\n') - space - 1);
  }

  // Sends args to Echo and returns its reply, or an empty pointer with error set. A null
  // reply_type accepts a reply of whatever type; otherwise a reply of another type counts as a
  // failure.
  YVariantPtr echo(YVariant *args, YError **error, const char *reply_type = nullptr) {
    return YVariantPtr::adopt(y_dbus_connection_call_sync(
        c.get(), "org.example.Svc", "/org/example/Obj", "org.example.Raw", "Echo", args,
        reply_type ? Y_VARIANT_TYPE(reply_type) : nullptr, Y_DBUS_CALL_FLAGS_NONE, -1, error));
  }

  // Members are destroyed in reverse order, so the connection is released first, then the service
  // processes, and the bus they all use goes last. Keep the bus declared first.
  cli::PrivateBus bus;
  std::vector<std::unique_ptr<cli::Process>> services;
  std::string service_unique;
  YDBusConnectionPtr c;
};

TEST_F(DBusClient, EveryTypeTravelsBothWays) {
  // The rows reach the limits of the integer types, nest variants and arrays, and include empty
  // containers. An empty array needs its type written out, as in @as [], because no element
  // supplies one. The last row, the empty tuple, is a message without arguments.
  const char *values[] = {
      "(true, false)",
      "(byte 0xff, int16 -32768, uint16 65535, -2147483647, uint32 4294967295)",
      "(int64 -9223372036854775807, uint64 18446744073709551615, 1.5, -0.0)",
      "('', 'text with \\'quotes\\' and ünïcode', objectpath '/a/b_1', signature 'a{sv}')",
      "(<<<42>>>, <@as []>, <(1, 'x')>)",
      "({'a': <1>, 'b': <'two'>}, @a{sv} {}, {uint32 1: [byte 1, 2]})",
      "([(1, 'one', [true]), (2, 'two', @ab [])], @a(is) [])",
      "(b'bytes', [int16 1, -1], [uint64 1], [1.25, -2.5], @ay [], [[1, 2], [3]])",
      "([<'mixed'>, <2>, <[objectpath '/']>],)",
      "()",
  };
  for (const char *text : values) {
    YVariantPtr args = parse(nullptr, text);
    YErrorHolder error;
    YVariantPtr reply = echo(args.get(), error.out());
    ASSERT_TRUE(reply) << text << ": " << error->message;
    // The arguments are still held after the call, so the reply can be compared with the very
    // value that was sent.
    EXPECT_TRUE(y_variant_equal(reply.get(), args.get()))
        << text << " came back as " << print(reply.get());
  }
}

// Each value must be refused with a message that names the type at fault. What a variant holds is
// judged on its own: "(just 1,)" is reported as '(mi)', the whole tuple, but "(<@mi nothing>,)" as
// 'mi', the content of the variant. The last row gives parse an explicit type to get a bare
// integer, which is no argument tuple at all.
TEST_F(DBusClient, ValuesTheWireCannotCarry) {
  struct {
    const char *type, *text, *message;
  } cases[] = {
      {nullptr, "(just 1,)",
       "A value of type '(mi)' cannot be sent over D-Bus: it holds a maybe type"},
      {nullptr, "(<@mi nothing>,)",
       "A value of type 'mi' cannot be sent over D-Bus: it holds a maybe type"},
      {nullptr, "([()],)",
       "A value of type '(a())' cannot be sent over D-Bus: it holds the empty tuple"},
      {nullptr, "(<{1, 2}>,)",
       "A value of type '{ii}' cannot be sent over D-Bus: a dictionary entry must be inside an "
       "array"},
      {nullptr, "(handle 0,)", "Handle values cannot be sent: there is no file descriptor to pass"},
      {"i", "1", "Message arguments must be a tuple, not a value of type 'i'"},
  };
  for (const auto &cs : cases) {
    YVariantPtr args = parse(cs.type, cs.text);
    YErrorHolder error;
    EXPECT_FALSE(echo(args.get(), error.out())) << cs.text;
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->message, cs.message);
  }
}

// One error holder serves all the failures in turn, so each error has to be examined before the
// next failing call stores its own.
TEST_F(DBusClient, ReplyTypesErrorsAndTimeouts) {
  YErrorHolder error;
  YVariantPtr ok = echo(parse(nullptr, "('x',)").get(), error.out(), "(s)");
  EXPECT_TRUE(ok);
  // The service does answer here, with (i), but the caller asked for (s): a reply of the wrong
  // type is an error and its value is not handed over.
  EXPECT_FALSE(echo(parse(nullptr, "(1,)").get(), error.out(), "(s)"));
  EXPECT_STREQ(error->message, "Method 'Echo' returned type '(i)', but expected '(s)'");

  // The service's error name has no row in the table of known names, so the code is the general
  // FAILED. The name survives in the message, from which y_dbus_error_get_remote_error cuts it out
  // again as a new string that must be freed.
  YVariantPtr failed = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c.get(), "org.example.Svc", "/org/example/Obj", "org.example.Iface", "Fail", nullptr, nullptr,
      Y_DBUS_CALL_FLAGS_NONE, -1, error.out()));
  EXPECT_FALSE(failed);
  EXPECT_TRUE(y_error_matches(error.get(), Y_DBUS_ERROR, Y_DBUS_ERROR_FAILED));
  EXPECT_STREQ(error->message, "YDBus.Error:org.example.Error.Failed: Something failed");
  char *remote = y_dbus_error_get_remote_error(error.get());
  EXPECT_STREQ(remote, "org.example.Error.Failed");
  free(remote);

  // This call sets its own timeout of 200 instead of passing -1. Running out of time locally is
  // reported in the Y_IO_ERROR domain, unlike the error reply above, which is in Y_DBUS_ERROR.
  YVariantPtr hung = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c.get(), "org.example.Svc", "/org/example/Obj", "org.example.Raw", "Hang", nullptr, nullptr,
      Y_DBUS_CALL_FLAGS_NONE, 200, error.out()));
  EXPECT_FALSE(hung);
  EXPECT_TRUE(y_error_matches(error.get(), Y_IO_ERROR, Y_IO_ERROR_TIMED_OUT));

  // Each row has a single bad part, so nothing else can cause the refusal: a bus name with spaces,
  // a path without a leading slash, an interface without a dot, and a member with one.
  struct {
    const char *dest, *path, *iface, *member;
  } invalid[] = {{"not a name", "/", nullptr, "M"},
                 {nullptr, "no/path", nullptr, "M"},
                 {nullptr, "/", "iface", "M"},
                 {nullptr, "/", nullptr, "a.b"}};
  for (const auto &i : invalid) {
    EXPECT_FALSE(YVariantPtr::adopt(
        y_dbus_connection_call_sync(c.get(), i.dest, i.path, i.iface, i.member, nullptr, nullptr,
                                    Y_DBUS_CALL_FLAGS_NONE, -1, error.out())));
    EXPECT_TRUE(y_error_matches(error.get(), Y_IO_ERROR, Y_IO_ERROR_INVALID_ARGUMENT));
  }
}

TEST_F(DBusClient, ConnectionsAndUniqueNames) {
  ASSERT_NE(y_dbus_connection_get_unique_name(c.get()), nullptr);
  EXPECT_EQ(y_dbus_connection_get_unique_name(c.get())[0], ':');
  YErrorHolder error;
  // A second request for the session bus yields the same object with a reference of its own, which
  // this pointer releases.
  YDBusConnectionPtr again(y_bus_get_sync(Y_BUS_TYPE_SESSION, error.out()));
  EXPECT_EQ(again.get(), c.get());  // shared while referenced

  // A connection made by address is not the shared one. With the message bus flag it registers
  // with the bus by itself and so gets another unique name.
  YDBusConnectionPtr registered(y_dbus_connection_new_for_address_sync(
      bus.address().c_str(),
      static_cast<YDBusConnectionFlags>(Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      error.out()));
  ASSERT_TRUE(registered) << error->message;
  EXPECT_STRNE(y_dbus_connection_get_unique_name(registered.get()),
               y_dbus_connection_get_unique_name(c.get()));

  // This service also listens on a socket of its own. A client connected there talks to the peer
  // with no bus between them: it has no unique name, and its calls pass a null destination. The
  // expected answer 4 is the length of "four".
  std::string socket = bus.dir() + "/direct";
  start_service({"--name", "org.example.Direct", "--listen", socket});
  YDBusConnectionPtr direct(y_dbus_connection_new_for_address_sync(
      ("unix:path=" + socket).c_str(), Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, error.out()));
  ASSERT_TRUE(direct) << error->message;
  EXPECT_EQ(y_dbus_connection_get_unique_name(direct.get()), nullptr);
  YVariantPtr reply = YVariantPtr::adopt(
      y_dbus_connection_call_sync(direct.get(), nullptr, "/org/example/Obj", "org.example.Iface",
                                  "Ping", y_variant_new("(s)", "four"), Y_VARIANT_TYPE("(i)"),
                                  Y_DBUS_CALL_FLAGS_NONE, -1, error.out()));
  ASSERT_TRUE(reply) << error->message;
  EXPECT_EQ(print(reply.get()), "(4,)");

  EXPECT_FALSE(y_dbus_connection_new_for_address_sync(("unix:path=" + bus.dir() + "/none").c_str(),
                                                      Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT,
                                                      error.out()));
  // The message names the address that was tried.
  EXPECT_EQ(std::string(error->message),
            "Could not connect to 'unix:path=" + bus.dir() + "/none': No such file or directory");
  // A string that is not a D-Bus address at all must also give null.
  EXPECT_FALSE(y_dbus_connection_new_for_address_sync("nonsense", Y_DBUS_CONNECTION_FLAGS_NONE,
                                                      error.out()));
}

// A peer that takes the connection and never answers the authentication.
TEST_F(DBusClient, SilentPeerTimesOut) {
  std::string path = bus.dir() + "/silent";
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  // The kernel completes a connect to a listening socket without an accept, so the client gets
  // through to the authentication and waits there. Without listen the connect itself would fail,
  // and the test would see a different error.
  ASSERT_EQ(listen(fd, 4), 0);
  YErrorHolder error;
  YDBusConnectionPtr silent(y_dbus_connection_new_for_address_sync(
      ("unix:path=" + path).c_str(), Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, error.out()));
  EXPECT_FALSE(silent);
  EXPECT_TRUE(y_error_matches(error.get(), Y_IO_ERROR, Y_IO_ERROR_TIMED_OUT));
  EXPECT_EQ(std::string(error->message),
            "Could not connect to 'unix:path=" + path + "': Timeout was reached");
  close(fd);
}

// Passed as user data to record_signal, one for each subscription, so that a test can tell which
// subscription saw a signal.
struct Received {
  std::vector<std::string> lines;
};

void record_signal(YDBusConnection *, const char *sender, const char *path, const char *iface,
                   const char *member, YVariant *params, ypointer data) {
  static_cast<Received *>(data)->lines.push_back(std::string(sender ? "sender " : "") + path + " " +
                                                 iface + "." + member + " " + print(params));
}

TEST_F(DBusClient, SignalSubscriptionsBySenderAndPath) {
  Received all, child;
  // The null arguments leave interface, member, path and first argument open, so this subscription
  // filters by sender alone. The one below also fixes the interface, member and path.
  yuint id_all = y_dbus_connection_signal_subscribe(
      c.get(), service_unique.c_str(), nullptr, nullptr, nullptr, nullptr, Y_DBUS_SIGNAL_FLAGS_NONE,
      record_signal, &all, nullptr);
  yuint id_child = y_dbus_connection_signal_subscribe(
      c.get(), service_unique.c_str(), "org.example.Iface", "Changed", "/org/example/Obj/Child1",
      nullptr, Y_DBUS_SIGNAL_FLAGS_NONE, record_signal, &child, nullptr);
  EXPECT_NE(id_all, 0u);
  EXPECT_NE(id_child, id_all);

  // Our own emission has another sender: neither subscription sees it.
  YErrorHolder error;
  // Sent ahead of the EmitChanged call, so a subscription that ignored the sender would record
  // 'mine' before the 'theirs' lines and fail the exact comparison below.
  ASSERT_TRUE(y_dbus_connection_emit_signal(c.get(), nullptr, "/org/example/Obj",
                                            "org.example.Iface", "Changed",
                                            y_variant_new("(s)", "mine"), error.out()));
  ASSERT_TRUE(y_dbus_connection_flush_sync(c.get(), error.out()));
  YVariantPtr done = YVariantPtr::adopt(y_dbus_connection_call_sync(
      c.get(), "org.example.Svc", "/org/example/Obj", "org.example.Iface", "EmitChanged",
      y_variant_new("(s)", "theirs"), nullptr, Y_DBUS_CALL_FLAGS_NONE, -1, error.out()));
  ASSERT_TRUE(done) << error->message;
  ASSERT_TRUE(spin_until([&] { return all.lines.size() >= 2 && child.lines.size() >= 1; }));
  // One EmitChanged call leads to two signals, first from the child object and then from its
  // parent. The order is part of what is checked.
  EXPECT_EQ(all.lines, (std::vector<std::string>{
                           "sender /org/example/Obj/Child1 org.example.Iface.Changed ('theirs',)",
                           "sender /org/example/Obj org.example.Iface.Changed ('theirs',)"}));
  EXPECT_EQ(child.lines,
            (std::vector<std::string>{
                "sender /org/example/Obj/Child1 org.example.Iface.Changed ('theirs',)"}));

  y_dbus_connection_signal_unsubscribe(c.get(), id_all);
  y_dbus_connection_signal_unsubscribe(c.get(), id_child);
  // The reply is adopted only to be released at once; what matters is that the service emits again
  // after both subscriptions are gone.
  YVariantPtr::adopt(y_dbus_connection_call_sync(
      c.get(), "org.example.Svc", "/org/example/Obj", "org.example.Iface", "EmitChanged",
      y_variant_new("(s)", "late"), nullptr, Y_DBUS_CALL_FLAGS_NONE, -1, nullptr));
  // The condition is never true, so this runs for the full 200 and gives an unwanted signal time
  // to arrive before the count is checked.
  spin_until([] { return false; }, 200);
  EXPECT_EQ(all.lines.size(), 2u);
}

struct Events {
  std::vector<std::string> seen;
};

// Records an owner as "+name owner", while on_vanished records "-name", so one list of strings
// shows both kinds of event in the order they came.
void on_appeared(YDBusConnection *, const char *name, const char *owner, ypointer data) {
  static_cast<Events *>(data)->seen.push_back(std::string("+") + name + " " + owner);
}
void on_vanished(YDBusConnection *, const char *name, ypointer data) {
  static_cast<Events *>(data)->seen.push_back(std::string("-") + name);
}

TEST_F(DBusClient, NameWatchingAlternates) {
  Events events;
  yuint watch =
      y_bus_watch_name_on_connection(c.get(), "org.example.Later", Y_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_appeared, on_vanished, &events, nullptr);
  // Nobody owns the name yet, and the watch reports that too: the first event is a vanished one.
  ASSERT_TRUE(spin_until([&] { return events.seen.size() == 1; }));
  std::string first = start_service({"--name", "org.example.Later"});
  // Waits in line, takes over the moment the first owner leaves.
  services.push_back(std::make_unique<cli::Process>(
      std::vector<std::string>{YDBUS_TEST_SERVICE, "--address", bus.address(), "--name",
                               "org.example.Later", "--queue", "1"},
      bus.options()));
  ASSERT_TRUE(services.back()->wait_for_output("\n"));
  std::string line = services.back()->out();
  std::string second = line.substr(line.rfind(' ') + 1, line.find('\n') - line.rfind(' ') - 1);
  ASSERT_TRUE(spin_until([&] { return events.seen.size() == 2; }));
  // The fixture's service is at index 0, the first owner of the name at 1 and the waiting one at
  // 2, so size - 2 picks the owner.
  services[services.size() - 2]->send_signal(SIGKILL);
  // The name passes straight to the waiting service, yet two events are expected, vanished and
  // then appeared, which takes the count from 2 to 4. A watcher therefore never sees two owners in
  // a row without a vanished between them.
  ASSERT_TRUE(spin_until([&] { return events.seen.size() == 4; }));
  services.back()->send_signal(SIGKILL);
  ASSERT_TRUE(spin_until([&] { return events.seen.size() == 5; }));
  EXPECT_EQ(events.seen,
            (std::vector<std::string>{"-org.example.Later", "+org.example.Later " + first,
                                      "-org.example.Later", "+org.example.Later " + second,
                                      "-org.example.Later"}));
  y_bus_unwatch_name(watch);

  // A name that cannot be valid is still reported as vanished, with its text unchanged, and the
  // watch is ended like the others.
  Events invalid;
  yuint bad = y_bus_watch_name_on_connection(c.get(), "not a name", Y_BUS_NAME_WATCHER_FLAGS_NONE,
                                             on_appeared, on_vanished, &invalid, nullptr);
  ASSERT_TRUE(spin_until([&] { return !invalid.seen.empty(); }));
  EXPECT_EQ(invalid.seen, std::vector<std::string>{"-not a name"});
  y_bus_unwatch_name(bad);
}

TEST_F(DBusClient, AutoStartAndTheEndOfTheBus) {
  // Tells the bus which command provides the name. Nothing runs it until the watch below asks for
  // the name to be started.
  bus.add_service("org.example.Activated", std::string(YDBUS_TEST_SERVICE) + " --address " +
                                               bus.address() + " --name org.example.Activated");
  Events events;
  yuint watch = y_bus_watch_name_on_connection(c.get(), "org.example.Activated",
                                               Y_BUS_NAME_WATCHER_FLAGS_AUTO_START, on_appeared,
                                               on_vanished, &events, nullptr);
  ASSERT_TRUE(spin_until([&] { return !events.seen.empty(); }));
  // With auto start the first event is already the appearance. Only the beginning is compared, up
  // to the colon that opens a unique name, because the rest is not known in advance.
  ASSERT_EQ(events.seen[0].rfind("+org.example.Activated :", 0), 0u) << events.seen[0];

  bool closed = false;
  // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
  // Y_CALLBACK can cast.
  y_signal_connect(c.get(), "closed", Y_CALLBACK(+[](YDBusConnection *, yboolean, ypointer data) {
                     *static_cast<bool *>(data) = true;
                   }),
                   &closed);
  bus.stop();
  ASSERT_TRUE(spin_until([&] { return closed; }));
  // The wait was for "closed" alone, so the vanished event must have been delivered by then, and
  // just once.
  EXPECT_EQ(events.seen.size(), 2u);
  EXPECT_EQ(events.seen.back(), "-org.example.Activated");
  EXPECT_TRUE(y_dbus_connection_is_closed(c.get()));
  YErrorHolder error;
  EXPECT_FALSE(YVariantPtr::adopt(
      y_dbus_connection_call_sync(c.get(), "org.example.Svc", "/", "org.example.Iface", "Ping",
                                  nullptr, nullptr, Y_DBUS_CALL_FLAGS_NONE, -1, error.out())));
  EXPECT_STREQ(error->message, "The connection is closed");
  // The watch is ended even though its connection is closed, and before events, to which it
  // points, goes out of scope.
  y_bus_unwatch_name(watch);
}

}  // namespace
