// YApplication in this process on a private bus: the object path made from
// the id, and the requests another connection sends it, good and refused,
// with the startup id set only while one is handled.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "private-bus.h"
#include "yio/application-private.h"
#include "yio/dbus-connection.h"
#include "yio/dbus-test-loop.h"
#include "ylem/error.h"
#include "ylem/variant.h"

namespace {

// Checks the id-to-path mapping on its own, then runs a whole application against a client
// connection in the same process. Both share one main loop, so on_activate() can queue the
// client's calls without blocking and y_application_run() serves them. The Session struct is the
// user data of every callback and collects both what the client was answered and what the action
// heard. The order of the calls matters, since replies are compared by position and "quit" ends
// the run.
TEST(Application, PathForId) {
  const std::pair<const char *, const char *> cases[] = {
      {"org.example.Viewer", "/org/example/Viewer"},
      {"org.example.my-app", "/org/example/my_app"},
      {"a.b-c.d_e", "/a/b_c/d_e"},
  };
  for (const auto &[id, path] : cases) EXPECT_EQ(application_path_for_id(id), path) << id;
}

struct Session {
  YApplication *app = nullptr;
  YDBusConnection *client = nullptr;
  std::vector<std::string> replies;  // "ok" or the error, in order
  std::vector<std::string> heard;    // what the "echo" action was given, with the startup id
};

void on_reply(YDBusConnection *, YVariant *, const YError *error, ypointer data) {
  // A success is recorded as "ok" and a failure as its message, so one list shows the outcome and
  // the order of all calls.
  static_cast<Session *>(data)->replies.push_back(error ? error->message : "ok");
}

void send(Session &s, const char *method, const char *args) {
  YErrorHolder error;
  YVariant *parameters = y_variant_parse(nullptr, args, nullptr, nullptr, error.out());
  // A typing mistake in the argument text stops here, and only this send() is left, not the whole
  // test.
  ASSERT_TRUE(parameters) << args;
  y_dbus_connection_call(s.client, "org.example.my-app", "/org/example/my_app",
                         "org.freedesktop.Application", method, parameters, Y_VARIANT_TYPE("()"),
                         Y_DBUS_CALL_FLAGS_NONE, -1, on_reply, &s);
}

void on_echo(YSimpleAction *, YVariant *parameter, ypointer data) {
  // Read while the action runs, the only time the variable should be set; "-" stands for unset.
  const char *startup_id = getenv("DESKTOP_STARTUP_ID");
  static_cast<Session *>(data)->heard.push_back(
      std::string(y_variant_get_string(parameter, nullptr)) + " " +
      (startup_id ? startup_id : "-"));
}

void on_quit(YSimpleAction *, YVariant *, ypointer data) {
  y_application_quit(static_cast<Session *>(data)->app);
}

void on_activate(YApplication *app, ypointer data) {
  Session &s = *static_cast<Session *>(data);
  // The hold keeps the application in use while the calls are on their way. It is never released:
  // the "quit" action ends the run instead.
  y_application_hold(app);
  send(s, "Open", "(['file:///a'], @a{sv} {})");
  send(s, "ActivateAction", "('echo', [<'hi'>], {'desktop-startup-id': <'id-7'>})");
  send(s, "ActivateAction", "('echo', [<1>], @a{sv} {})");
  send(s, "ActivateAction", "('echo', [<'a'>, <'b'>], @a{sv} {})");
  // The startup id is a number here, not a string. The call still succeeds, but the action must
  // see no id, hence "again -" below.
  send(s, "ActivateAction", "('echo', [<'again'>], {'desktop-startup-id': <7>})");
  send(s, "ActivateAction", "('gone', @av [], @a{sv} {})");
  send(s, "ActivateAction", "('quit', @av [], @a{sv} {})");
}

TEST(Application, AnswersRequestsAndRefusesBadOnes) {
  cli::PrivateBus bus;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  unsetenv("DESKTOP_STARTUP_ID");
  Session s;
  YErrorHolder error;
  s.client = y_dbus_connection_new_for_address_sync(
      bus.address().c_str(),
      YDBusConnectionFlags(Y_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      error.out());
  ASSERT_TRUE(s.client) << error->message;
  s.app = y_application_new("org.example.my-app", Y_APPLICATION_FLAGS_NONE);
  for (auto [name, type, handler] :
       {std::tuple{"echo", "s", Y_CALLBACK(on_echo)}, {"quit", nullptr, Y_CALLBACK(on_quit)}}) {
    YSimpleAction *action = y_simple_action_new(name, type ? Y_VARIANT_TYPE(type) : nullptr);
    y_signal_connect(action, "activate", handler, &s);
    y_action_map_add_action(Y_ACTION_MAP(s.app), Y_ACTION(action));
    // The action map took its own reference, so the one from creation is dropped.
    y_object_unref(action);
  }
  y_signal_connect(s.app, "activate", Y_CALLBACK(on_activate), &s);

  EXPECT_EQ(y_application_run(s.app, 0, nullptr), 0);
  // The run may end before the client has read its last answers, so the loop is turned until all
  // seven are in.
  EXPECT_TRUE(spin_until([&] { return s.replies.size() == 7; }));
  const std::string refused = "YDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: ";
  const std::vector<std::string> expected = {
      "YDBus.Error:org.freedesktop.DBus.Error.NotSupported: The application does not open files",
      "ok",
      refused + "The action 'echo' takes one parameter of type 's'",
      refused + "The action 'echo' takes one parameter of type 's'",
      "ok",
      refused + "The application has no action 'gone'",
      "ok",
  };
  EXPECT_EQ(s.replies, expected);
  EXPECT_EQ(s.heard, (std::vector<std::string>{"hi id-7", "again -"}));
  EXPECT_EQ(getenv("DESKTOP_STARTUP_ID"), nullptr);
  y_object_unref(s.app);
  y_object_unref(s.client);
}

}  // namespace
