// Exported objects, owned names and asynchronous calls on a private bus,
// between two connections of this process: what the installed service
// program does not show (registrations ending, handlers answering later,
// names passing between owners, no bus at all).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "private-bus.h"
#include "yio/dbus-connection.h"
#include "yio/dbus-error.h"
#include "yio/dbus-introspection.h"
#include "yio/dbus-test-loop.h"
#include "ylem/error.h"
#include "ylem/variant.h"

namespace {

// The one interface the tests export. The annotation value is an escaped less-than sign, so a test
// can tell whether escaping survives parsing and writing out again. Level and Broken differ in
// what the property handler does with them.
constexpr const char kXml[] =
    "<node><interface name='org.example.T'>"
    "<method name='Slow'><arg type='s' direction='in'/><arg type='s' direction='out'/></method>"
    "<method name='Leave'/>"
    "<signal name='Ticked'><arg name='n' type='u'><annotation name='a.b' value='&lt;'/></arg>"
    "</signal>"
    "<property name='Level' type='u' access='read'/>"
    "<property name='Broken' type='s' access='read'/>"
    "</interface></node>";

// Filled in by record, whose user data is a pointer to it, so it has to stay alive until the call
// has ended. A count above one would show a callback that ran twice.
struct Outcome {
  int calls = 0;
  std::string reply;  // printed, or the error message
  // Holds only domain and code; the text goes into reply and the message stays null, so no pointer
  // into the callback's error is kept.
  YError error = {};
  bool failed = false;
};

// The callback for asynchronous calls. A null reply means failure, and error is then dereferenced
// for its message. Replies are kept as printed text, for example ('on time',), which the tests
// compare directly.
void record(YDBusConnection *, YVariant *reply, const YError *error, ypointer data) {
  auto *o = static_cast<Outcome *>(data);
  ++o->calls;
  o->failed = reply == nullptr;
  o->reply = reply ? y_variant_print_string(reply, false) : error->message;
  if (error) o->error = {error->domain, error->code, nullptr};
}

// Puts both ends of each call in one process: service exports the objects and client calls them
// over the private bus.
class DBusExport : public ::testing::Test {
 protected:
  void SetUp() override {
    YErrorHolder error;
    node.reset(y_dbus_node_info_new_for_xml(kXml, error.out()));
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests use node,
    // service and client without checking them again.
    ASSERT_TRUE(node) << error->message;
    service.reset(connect());
    client.reset(connect());
    ASSERT_TRUE(service && client);
  }

  // Returns a connection the caller must own, or null after a recorded failure. It uses EXPECT
  // because the fatal ASSERT form cannot be used in a function that returns a value.
  YDBusConnection *connect() {
    YErrorHolder error;
    YDBusConnection *c = y_dbus_connection_new_for_address_sync(
        bus.address().c_str(), Y_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION, error.out());
    EXPECT_TRUE(c) << error->message;
    return c;
  }

  // Exports org.example.T at path on the service connection and returns the registration id. Zero
  // stands for failure, so a valid id is never zero.
  yuint export_at(const char *path, YDBusInterfaceVTable *vtable, ypointer data,
                  YDestroyNotify free_data = nullptr) {
    YErrorHolder error;
    yuint id = y_dbus_connection_register_object(
        service.get(), path, y_dbus_node_info_lookup_interface(node.get(), "org.example.T"), vtable,
        data, free_data, error.out());
    EXPECT_NE(id, 0u) << error->message;
    return id;
  }

  // Calls the service and waits for the outcome.
  Outcome call(const char *path, const char *interface, const char *method, YVariant *args,
               int timeout_ms = -1) {
    Outcome o;
    // The service lives in this same process and answers from the loop, so the call is
    // asynchronous and the loop is spun until record has run.
    y_dbus_connection_call(client.get(), y_dbus_connection_get_unique_name(service.get()), path,
                           interface, method, args, nullptr, Y_DBUS_CALL_FLAGS_NONE, timeout_ms,
                           record, &o);
    EXPECT_TRUE(spin_until([&] { return o.calls > 0; }));
    EXPECT_EQ(o.calls, 1);
    return o;
  }

  YDBusNodeInfoPtr introspect(const char *path) {
    Outcome o = call(path, "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
    EXPECT_FALSE(o.failed) << o.reply;
    // Outcome keeps only printed text, so the reply is parsed back into a one-string tuple, its
    // first child is taken as the XML, and that XML is parsed into a node record.
    YVariantPtr reply = YVariantPtr::adopt(
        y_variant_parse(Y_VARIANT_TYPE("(s)"), o.reply.c_str(), nullptr, nullptr, nullptr));
    YVariantPtr xml = YVariantPtr::adopt(y_variant_get_child_value(reply.get(), 0));
    YErrorHolder error;
    YDBusNodeInfoPtr parsed(
        y_dbus_node_info_new_for_xml(y_variant_get_string(xml.get(), nullptr), error.out()));
    EXPECT_TRUE(parsed) << error->message;
    return parsed;
  }

  // Members are destroyed in reverse order: the connections go first, then the node record, and
  // the bus last.
  cli::PrivateBus bus;
  YDBusNodeInfoPtr node;
  YDBusConnectionPtr service, client;
};

// Walks a null-terminated array and keeps its order, so comparisons also check the order of the
// interfaces. A null list gives an empty vector.
std::vector<std::string> names_of(YDBusInterfaceInfo **list) {
  std::vector<std::string> names;
  for (YDBusInterfaceInfo **i = list; i && *i; ++i) names.push_back((*i)->name);
  return names;
}

TEST_F(DBusExport, ObjectsAndTheNodesOnTheWayToThem) {
  int freed = 0;
  YDBusInterfaceVTable vtable = {};
  // The free function increments freed, so the counter shows how many times the registration
  // released its user data.
  yuint id = export_at("/org/example/T", &vtable, &freed,
                       [](ypointer data) { ++*static_cast<int *>(data); });

  YDBusNodeInfoPtr root = introspect("/");
  ASSERT_TRUE(root && root->nodes && root->nodes[0]);
  // Child paths are relative and one segment long: with /org/example/T exported, the root lists
  // org, not the whole path.
  EXPECT_STREQ(root->nodes[0]->path, "org");
  EXPECT_EQ(root->nodes[1], nullptr);
  // The exact list matters: org.freedesktop.DBus.Properties is not in it, which agrees with the
  // UnknownInterface answer to GetAll further down.
  EXPECT_EQ(names_of(root->interfaces),
            (std::vector<std::string>{"org.freedesktop.DBus.Introspectable",
                                      "org.freedesktop.DBus.Peer"}));

  // The object's own record comes back as it was exported.
  YDBusNodeInfoPtr object = introspect("/org/example/T");
  ASSERT_TRUE(object);
  YDBusInterfaceInfo *mine = y_dbus_node_info_lookup_interface(object.get(), "org.example.T");
  ASSERT_TRUE(mine);
  std::string exported, returned;
  ylem_dbus::append_interface_xml(y_dbus_node_info_lookup_interface(node.get(), "org.example.T"), 0,
                                  exported);
  ylem_dbus::append_interface_xml(mine, 0, returned);
  // Both records go through the same writer at the same indent, so differences in quoting or
  // layout between kXml and the reply cancel out and only content is compared.
  EXPECT_EQ(returned, exported);
  EXPECT_NE(exported.find("<annotation name=\"a.b\" value=\"&lt;\"/>"), std::string::npos)
      << exported;
  // An object with nothing below it has a null child array, not an empty one.
  EXPECT_EQ(object->nodes, nullptr);

  // A node on the way has no properties of its own.
  Outcome o =
      call("/org/example", "org.freedesktop.DBus.Properties", "GetAll",
           y_variant_new_tuple(std::vector<YVariant *>{y_variant_new_string("x")}.data(), 1));
  // The message is searched, not compared whole, because it carries the D-Bus error name together
  // with other text.
  EXPECT_NE(o.reply.find("org.freedesktop.DBus.Error.UnknownInterface"), std::string::npos)
      << o.reply;

  EXPECT_TRUE(y_dbus_connection_unregister_object(service.get(), id));
  // The loop has not run since the unregistering, so the user data is released before that call
  // returns.
  EXPECT_EQ(freed, 1);
  EXPECT_FALSE(y_dbus_connection_unregister_object(service.get(), id));
  o = call("/org/example/T", "org.freedesktop.DBus.Introspectable", "Introspect", nullptr);
  EXPECT_EQ(o.error.code, Y_DBUS_ERROR_UNKNOWN_OBJECT) << o.reply;
}

// Carries an invocation out of the handler to the test body, and gives the handler what it needs
// to end its own registration.
struct Held {
  YDBusMethodInvocation *invocation = nullptr;
  YDBusConnection *service = nullptr;
  yuint id = 0;
};

TEST_F(DBusExport, HandlersAnswerLaterOrLeave) {
  Held held;
  held.service = service.get();
  YDBusInterfaceVTable vtable = {};
  // The handler is a plain function pointer, so the lambda cannot capture anything and reaches the
  // test's state through the user data.
  vtable.method_call = [](YDBusConnection *, const char *, const char *, const char *,
                          const char *method, YVariant *, YDBusMethodInvocation *invocation,
                          ypointer data) {
    auto *h = static_cast<Held *>(data);
    if (std::string(method) == "Slow") {
      // Returning without answering leaves the call open; the caller waits until the invocation is
      // answered or its timeout passes.
      h->invocation = invocation;
    } else {
      // Ending its own registration while being called.
      y_dbus_connection_unregister_object(h->service, h->id);
      // The invocation has its own reference to the interface record, so it can still be answered
      // after its registration has gone. A null value sends a reply without arguments.
      y_dbus_method_invocation_return_value(invocation, nullptr);
    }
  };
  // The id is stored before the first call is made, so Leave finds it set when it runs.
  held.id = export_at("/t", &vtable, &held);

  // Not answered in time: the same error as a synchronous call's.
  YVariant *text = y_variant_new_string("late");
  Outcome o = call("/t", "org.example.T", "Slow", y_variant_new_tuple(&text, 1), 100);
  EXPECT_TRUE(o.failed);
  EXPECT_EQ(o.error.domain, Y_IO_ERROR);
  EXPECT_EQ(o.error.code, Y_IO_ERROR_TIMED_OUT);
  ASSERT_TRUE(held.invocation);
  y_dbus_method_invocation_return_dbus_error(held.invocation, "org.example.Error.TooLate", "");
  // Cleared so that the wait below is satisfied by the next call's invocation and not by this
  // answered one.
  held.invocation = nullptr;

  Outcome later;
  text = y_variant_new_string("on time");
  y_dbus_connection_call(client.get(), y_dbus_connection_get_unique_name(service.get()), "/t",
                         "org.example.T", "Slow", y_variant_new_tuple(&text, 1),
                         Y_VARIANT_TYPE("(s)"), Y_DBUS_CALL_FLAGS_NONE, -1, record, &later);
  ASSERT_TRUE(spin_until([&] { return held.invocation != nullptr; }));
  EXPECT_EQ(later.calls, 0);
  // The argument is taken from the held invocation and sent back, so the reply 'on time' shows
  // that the parameters outlive the handler's return.
  YVariantPtr answer = YVariantPtr::adopt(
      y_variant_get_child_value(y_dbus_method_invocation_get_parameters(held.invocation), 0));
  YVariant *child = answer.get();
  y_dbus_method_invocation_return_value(held.invocation, y_variant_new_tuple(&child, 1));
  ASSERT_TRUE(spin_until([&] { return later.calls > 0; }));
  EXPECT_EQ(later.reply, "('on time',)");

  o = call("/t", "org.example.T", "Leave", nullptr);
  EXPECT_FALSE(o.failed) << o.reply;
  // The first Leave was answered and removed the object, so the same call now finds nothing at the
  // path.
  o = call("/t", "org.example.T", "Leave", nullptr);
  EXPECT_EQ(o.error.code, Y_DBUS_ERROR_UNKNOWN_OBJECT) << o.reply;
}

TEST_F(DBusExport, PropertiesTheHandlerCannotGiveAreLeftOut) {
  YDBusInterfaceVTable vtable = {};
  vtable.get_property = [](YDBusConnection *, const char *, const char *, const char *,
                           const char *property, YError **error, ypointer) -> YVariant * {
    // Sunk before it is returned, so the caller receives a full reference and not a floating one.
    if (std::string(property) == "Level") return y_variant_ref_sink(y_variant_new_uint32(7));
    y_set_error_literal(error, Y_DBUS_ERROR, Y_DBUS_ERROR_NOT_SUPPORTED, "broken today");
    return nullptr;
  };
  export_at("/t", &vtable, nullptr);
  YVariant *iface = y_variant_new_string("org.example.T");
  Outcome o =
      call("/t", "org.freedesktop.DBus.Properties", "GetAll", y_variant_new_tuple(&iface, 1));
  // The failing property costs only its own entry: Level is still returned and the call as a whole
  // succeeds.
  EXPECT_EQ(o.reply, "({'Level': <uint32 7>},)");
  YVariant *args[] = {y_variant_new_string("org.example.T"), y_variant_new_string("Broken")};
  o = call("/t", "org.freedesktop.DBus.Properties", "Get", y_variant_new_tuple(args, 2));
  // Asked for alone, the property reports its error. The code crosses the bus as an error name,
  // org.freedesktop.DBus.Error.NotSupported, and is turned back into the same code on the client.
  EXPECT_EQ(o.error.code, Y_DBUS_ERROR_NOT_SUPPORTED);
  EXPECT_NE(o.reply.find("org.freedesktop.DBus.Error.NotSupported: broken today"),
            std::string::npos)
      << o.reply;
}

struct Events {
  std::vector<std::string> seen;
};

void acquired(YDBusConnection *, const char *name, ypointer data) {
  static_cast<Events *>(data)->seen.push_back(std::string("acquired ") + name);
}
// A null connection means there was no bus to ask, and the suffix keeps that case apart from
// losing a name on a live connection.
void lost(YDBusConnection *connection, const char *name, ypointer data) {
  static_cast<Events *>(data)->seen.push_back(std::string("lost ") + name +
                                              (connection ? "" : " without a bus"));
}

TEST_F(DBusExport, NamesPassBetweenOwners) {
  const char *name = "org.example.Passed";
  YDBusConnectionPtr third(connect());
  Events first, second, queued;
  // Replaced, the first owner leaves the line rather than wait in it.
  auto leaves = YBusNameOwnerFlags(Y_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT |
                                   Y_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE);
  yuint a =
      y_bus_own_name_on_connection(service.get(), name, leaves, acquired, lost, &first, nullptr);
  // The first owner must hold the name before the others ask, or there would be nothing to
  // replace.
  ASSERT_TRUE(spin_until([&] { return first.seen.size() == 1; }));
  yuint c = y_bus_own_name_on_connection(third.get(), name, Y_BUS_NAME_OWNER_FLAGS_NONE, acquired,
                                         lost, &queued, nullptr);
  // The result does not depend on which of the two requests the bus handles first: the queued one
  // does not ask to replace, and this owner does not allow it, so the queued one waits either way.
  yuint b = y_bus_own_name_on_connection(client.get(), name, Y_BUS_NAME_OWNER_FLAGS_REPLACE,
                                         acquired, lost, &second, nullptr);
  ASSERT_TRUE(spin_until([&] { return first.seen.size() == 2 && second.seen.size() == 1; }));
  EXPECT_TRUE(queued.seen.empty());
  // The one in line gets it when the owner lets go.
  y_bus_unown_name(b);
  ASSERT_TRUE(spin_until([&] { return queued.seen.size() == 1; }));
  EXPECT_EQ(first.seen,
            (std::vector<std::string>{"acquired org.example.Passed", "lost org.example.Passed"}));
  EXPECT_EQ(second.seen, (std::vector<std::string>{"acquired org.example.Passed"}));
  // Waiting in line is not reported as lost: the queued owner's first and only event is getting
  // the name.
  EXPECT_EQ(queued.seen, (std::vector<std::string>{"acquired org.example.Passed"}));
  y_bus_unown_name(a);
  y_bus_unown_name(c);

  // When the bus goes away the name is lost with it, and a call waiting for
  // its reply ends.
  Held held;
  YDBusInterfaceVTable vtable = {};
  vtable.method_call = [](YDBusConnection *, const char *, const char *, const char *, const char *,
                          YVariant *, YDBusMethodInvocation *invocation,
                          ypointer data) { static_cast<Held *>(data)->invocation = invocation; };
  export_at("/t", &vtable, &held);
  Events last;
  y_bus_own_name_on_connection(client.get(), "org.example.Last", Y_BUS_NAME_OWNER_FLAGS_NONE,
                               acquired, lost, &last, nullptr);
  Outcome pending;
  YVariant *text = y_variant_new_string("never");
  y_dbus_connection_call(client.get(), y_dbus_connection_get_unique_name(service.get()), "/t",
                         "org.example.T", "Slow", y_variant_new_tuple(&text, 1), nullptr,
                         Y_DBUS_CALL_FLAGS_NONE, -1, record, &pending);
  // Both conditions must hold before the bus stops: the name is owned, and the call has reached
  // the handler and is unanswered.
  ASSERT_TRUE(spin_until([&] { return last.seen.size() == 1 && held.invocation; }));
  bus.stop();
  ASSERT_TRUE(spin_until([&] { return last.seen.size() == 2 && pending.calls == 1; }));
  // No suffix here: unlike an owner that never reached a bus, this one is told with its connection
  // still given.
  EXPECT_EQ(last.seen.back(), "lost org.example.Last");
  EXPECT_EQ(pending.error.code, Y_DBUS_ERROR_DISCONNECTED) << pending.reply;
  // An answer on a closed connection goes nowhere.
  text = y_variant_new_string("late");
  y_dbus_method_invocation_return_value(held.invocation, y_variant_new_tuple(&text, 1));
}

TEST_F(DBusExport, WithoutABusEverythingIsReportedFromTheLoop) {
  const char *saved = getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because setenv may invalidate the string getenv returned; afterwards saved serves only
  // to tell whether the variable was set.
  std::string restore = saved ? saved : "";
  // Points the session bus at a socket path in the private bus's directory where nothing listens,
  // so connecting fails.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + bus.dir() + "/nobody-here").c_str(), 1);
  Events owned;
  bool vanished = false;
  y_bus_own_name(Y_BUS_TYPE_SESSION, "org.example.Nowhere", Y_BUS_NAME_OWNER_FLAGS_NONE, acquired,
                 lost, &owned, nullptr);
  yuint watch = y_bus_watch_name(
      Y_BUS_TYPE_SESSION, "org.example.Nowhere", Y_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
      [](YDBusConnection *connection, const char *, ypointer data) {
        *static_cast<bool *>(data) = connection == nullptr;
      },
      &vanished, nullptr);
  // A refused call is answered from the loop too, not before the call returns.
  Outcome refused;
  y_dbus_connection_call(client.get(), "not a name", "/", nullptr, "M", nullptr, nullptr,
                         Y_DBUS_CALL_FLAGS_NONE, -1, record, &refused);
  // The loop has not run yet, so callers can finish setting up their state before a callback
  // touches it.
  EXPECT_EQ(refused.calls, 0);
  EXPECT_TRUE(owned.seen.empty());
  ASSERT_TRUE(spin_until([&] { return vanished && !owned.seen.empty() && refused.calls; }));
  EXPECT_EQ(owned.seen, (std::vector<std::string>{"lost org.example.Nowhere without a bus"}));
  EXPECT_EQ(refused.reply, "'not a name' is not a valid bus name");
  y_bus_unwatch_name(watch);
  // The environment belongs to the whole process, so it is put back for later tests, and removed
  // if it was not set before.
  if (saved)
    setenv("DBUS_SESSION_BUS_ADDRESS", restore.c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
