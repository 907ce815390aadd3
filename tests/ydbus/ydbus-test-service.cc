// The peer the ydbus tests and the benchmark talk to: it owns a bus name
// and exports objects with methods, signals, properties, annotations and
// children; a few scripted paths answer with hand-written or broken data.
// With --listen it also serves the same objects to direct connections.
//
//   ydbus-test-service [--address ADDR] [--name NAME] [--listen PATH] [--queue 1]
//
// With --queue it waits in line for a name that is taken, and gets it as
// soon as the owner leaves.
// Prints "ready NAME UNIQUE" on standard output once the name is owned.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets up one sd-event loop that serves a bus connection and, on request, a listening socket whose
// clients each get a connection of their own. Every connection receives the same objects through
// add_objects. A method call first passes filter, which answers the scripted paths; what it
// declines goes to the vtables, whose handlers reply through the message they were given. The
// property values and the loop are globals shared by all connections. main prints the ready line
// only after the objects, the name request and the socket are in place.
const char kPath[] = "/org/example/Obj";
const char kIface[] = "org.example.Iface";

// A Set through one connection is visible to clients of the others, and lasts until the process
// ends.
std::string prop_name = "initial";
int prop_count = 7;
// Has to be set before on_accept, listen_on or method_quit run; main does this before it creates
// the bus.
sd_event *event = nullptr;

// Replies with the length in bytes, not characters: "hello" gives 5, a single accented letter in
// UTF-8 gives 2. The text belongs to the message and is not freed here. A negative return makes
// sd-bus send an error to the caller.
int method_ping(sd_bus_message *m, void *, sd_bus_error *) {
  const char *text;
  int r = sd_bus_message_read(m, "s", &text);
  if (r < 0) return r;
  return sd_bus_reply_method_return(m, "i", static_cast<int>(strlen(text)));
}

int method_add(sd_bus_message *m, void *, sd_bus_error *) {
  int32_t a;
  uint32_t b;
  int r = sd_bus_message_read(m, "iu", &a, &b);
  if (r < 0) return r;
  // Widening the first operand makes the sum 64 bits wide. With a = -1 and b = 4294967295 the
  // result is 4294967294, where 32-bit arithmetic would wrap.
  return sd_bus_reply_method_return(m, "x", static_cast<int64_t>(a) + b);
}

int method_nothing(sd_bus_message *m, void *, sd_bus_error *) {
  return sd_bus_reply_method_return(m, "");
}

int method_fail(sd_bus_message *, void *, sd_bus_error *error) {
  // sd_bus_error_set returns a negative value for an error name, which tells sd-bus to send the
  // filled error as the reply.
  return sd_bus_error_set(error, "org.example.Error.Failed", "Something failed");
}

int method_echo(sd_bus_message *m, void *, sd_bus_error *) {
  sd_bus_message *reply = nullptr;
  int r = sd_bus_message_new_method_return(m, &reply);
  // Copies all arguments with the types found in the message, so the handler works for any
  // signature. The filter relies on this for org.example.Raw, which has no vtable.
  if (r >= 0) r = sd_bus_message_copy(reply, m, 1);
  // With a null bus, sd-bus uses the connection the reply belongs to.
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  // A positive result marks the call as handled, so that sd-bus does not answer it a second time.
  return r < 0 ? r : 1;
}

// Emits Changed(what) from a child object first, then from the main object.
int method_emit_changed(sd_bus_message *m, void *, sd_bus_error *) {
  const char *what;
  int r = sd_bus_message_read(m, "s", &what);
  if (r < 0) return r;
  // The signals leave on the connection that brought the call, be it the bus or a direct client.
  sd_bus *bus = sd_bus_message_get_bus(m);
  std::string child = std::string(kPath) + "/Child1";
  sd_bus_emit_signal(bus, child.c_str(), kIface, "Changed", "s", what);
  sd_bus_emit_signal(bus, kPath, kIface, "Changed", "s", what);
  return sd_bus_reply_method_return(m, "");
}

// Emits Changed("N") n times from the main object, the last one as
// Changed("last"): a burst for the monitor to keep up with.
int method_burst(sd_bus_message *m, void *, sd_bus_error *) {
  uint32_t n;
  int r = sd_bus_message_read(m, "u", &n);
  if (r < 0) return r;
  sd_bus *bus = sd_bus_message_get_bus(m);
  for (uint32_t i = 1; i <= n && r >= 0; ++i) {
    // For n = 3 the values are 1, 2 and last; for n = 1 only last is sent, and for n = 0 nothing
    // but the reply.
    std::string what = i == n ? "last" : std::to_string(i);
    r = sd_bus_emit_signal(bus, kPath, kIface, "Changed", "s", what.c_str());
  }
  if (r < 0) return r;
  return sd_bus_reply_method_return(m, "");
}

int method_quit(sd_bus_message *m, void *, sd_bus_error *) {
  sd_bus_reply_method_return(m, "");
  // sd_event_exit only asks the loop to end. The reply is flushed first because main flushes just
  // the bus connection on its way out, not the direct ones.
  sd_bus_flush(sd_bus_message_get_bus(m));
  sd_event_exit(event, 0);
  return 1;
}

int get_name(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply, void *,
             sd_bus_error *) {
  return sd_bus_message_append(reply, "s", prop_name.c_str());
}

int set_name(sd_bus *, const char *, const char *, const char *, sd_bus_message *value, void *,
             sd_bus_error *) {
  const char *s;
  int r = sd_bus_message_read(value, "s", &s);
  if (r < 0) return r;
  // Copies the text, since the pointer leads into the message and is not valid after it is gone.
  prop_name = s;
  return 1;
}

int get_count(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply, void *,
              sd_bus_error *) {
  return sd_bus_message_append(reply, "i", prop_count);
}

int get_label(sd_bus *, const char *path, const char *, const char *, sd_bus_message *reply, void *,
              sd_bus_error *) {
  // Takes the last part of the object path, so one getter serves both children:
  // /org/example/Obj/Child1 gives Child1.
  return sd_bus_message_append(reply, "s", strrchr(path, '/') + 1);
}

// The parameter names end up in the generated introspection data, where the listing tests look for
// them. Old shares its handler with Nothing and differs only in the deprecated flag.
const sd_bus_vtable kIfaceVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_NAMES("Ping", "s", SD_BUS_PARAM(text), "i", SD_BUS_PARAM(result),
                             method_ping, 0),
    SD_BUS_METHOD_WITH_NAMES("Add", "iu", SD_BUS_PARAM(a) SD_BUS_PARAM(b), "x", SD_BUS_PARAM(sum),
                             method_add, 0),
    SD_BUS_METHOD("Nothing", "", "", method_nothing, 0),
    SD_BUS_METHOD("Fail", "", "", method_fail, 0),
    SD_BUS_METHOD_WITH_NAMES("Echo", "v", SD_BUS_PARAM(value), "v", SD_BUS_PARAM(value),
                             method_echo, 0),
    SD_BUS_METHOD_WITH_NAMES("EmitChanged", "s", SD_BUS_PARAM(what), "", , method_emit_changed, 0),
    SD_BUS_METHOD("Quit", "", "", method_quit, 0),
    SD_BUS_METHOD_WITH_NAMES("Burst", "u", SD_BUS_PARAM(n), "", , method_burst, 0),
    SD_BUS_METHOD("Old", "", "", method_nothing, SD_BUS_VTABLE_DEPRECATED),
    SD_BUS_SIGNAL_WITH_NAMES("Changed", "s", SD_BUS_PARAM(what), 0),
    SD_BUS_WRITABLE_PROPERTY("Name", "s", get_name, set_name, 0, 0),
    SD_BUS_PROPERTY("Count", "i", get_count, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// The const flag makes sd-bus add the EmitsChangedSignal annotation with the value const, which
// the introspection test expects to see before Label.
const sd_bus_vtable kChildVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Label", "s", get_label, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Hand-written introspection data for the scripted paths.
const char kCustomXml[] = R"(<node>
  <interface name="org.example.Custom">
    <annotation name="org.example.Note" value="on the interface"/>
    <method name="Ping">
      <arg name="text" type="s" direction="in"/>
      <arg name="result" type="i" direction="out"/>
    </method>
    <method name="One">
      <annotation name="org.freedesktop.DBus.Deprecated" value="true"/>
      <arg name="only" type="u" direction="in">
        <annotation name="org.example.ArgNote" value="first"/>
      </arg>
    </method>
    <method name="Nothing"/>
    <signal name="Changed"><arg name="what" type="s"/></signal>
    <property name="Name" type="s" access="readwrite"/>
    <property name="Level" type="u" access="read"/>
    <property name="Secret" type="s" access="write"/>
    <property name="Broken" type="i" access="read"/>
  </interface>
  <interface name="org.example.Bare"/>
  <node name="Rel"/>
  <node name="/org/example/Custom/Abs"/>
  <node name="/elsewhere/Out"/>
</node>
)";

const char kLeafXml[] = R"(<node>
  <interface name="org.example.Leaf">
    <property name="Depth" type="i" access="read"/>
  </interface>
</node>
)";

// Builds the error in a local structure and frees it after sending, as sd_bus_error_set may
// allocate copies of the strings. Returning 1 tells the filter's caller that the message is dealt
// with.
int reply_error(sd_bus_message *m, const char *name, const char *text) {
  sd_bus_error e = SD_BUS_ERROR_NULL;
  sd_bus_error_set(&e, name, text);
  int r = sd_bus_reply_method_error(m, &e);
  sd_bus_error_free(&e);
  return r < 0 ? r : 1;
}

// Answers calls to the scripted paths before the object table sees them.
int filter(sd_bus_message *m, void *, sd_bus_error *) {
  uint8_t type;
  // Replies and signals pass through filters too. Returning 0 hands them on, which sd-bus needs in
  // order to process them normally.
  if (sd_bus_message_get_type(m, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
  const char *path = sd_bus_message_get_path(m);
  const char *iface = sd_bus_message_get_interface(m);
  const char *member = sd_bus_message_get_member(m);
  if (!path || !member) return 0;
  // The interface is optional in a method call and may be null; an empty string then matches none
  // of the names below.
  std::string p = path, i = iface ? iface : "", mem = member;

  // These three work on every object path. The null arguments are fine for method_echo, which
  // leaves both parameters unused.
  if (i == "org.example.Raw" && mem == "Echo") return method_echo(m, nullptr, nullptr);
  // Returning 1 without a reply claims the message, so sd-bus does not send an unknown-method
  // error and the caller keeps waiting.
  if (i == "org.example.Raw" && mem == "Hang") return 1;    // never answers
  // Ends the process on the spot, with no cleanup and no flush, so the caller sees the peer
  // disappear.
  if (i == "org.example.Raw" && mem == "Vanish") _exit(0);  // gone without an answer

  bool introspect = i == "org.freedesktop.DBus.Introspectable" && mem == "Introspect";
  // The comma operator discards the result of the reply and returns 1, which keeps the object
  // table from answering the same call. The interface element is never closed, so the XML cannot
  // be parsed.
  if (p == "/org/example/Bad" && introspect)
    return sd_bus_reply_method_return(m, "s", "<node><interface name='a.b'></node>"), 1;
  if (p == "/org/example/Empty" && introspect)
    return sd_bus_reply_method_return(m, "s", "<node/>"), 1;
  if (p == "/org/example/WrongType" && introspect) return sd_bus_reply_method_return(m, "i", 42), 1;
  if (p == "/org/example/Custom") {
    if (introspect) return sd_bus_reply_method_return(m, "s", kCustomXml), 1;
    // Refusing GetAll drives the client to ask for each property with Get.
    if (i == "org.freedesktop.DBus.Properties" && mem == "GetAll")
      return reply_error(m, "org.freedesktop.DBus.Error.NotSupported", "No GetAll here");
    if (i == "org.freedesktop.DBus.Properties" && mem == "Get") {
      const char *pi, *pn;
      if (sd_bus_message_read(m, "ss", &pi, &pn) < 0) return 0;
      std::string name = pn;
      if (name == "Name") return sd_bus_reply_method_return(m, "v", "s", "custom"), 1;
      if (name == "Level") return sd_bus_reply_method_return(m, "v", "u", 3u), 1;
      // Broken ends up here although the XML declares it, which gives the client a property whose
      // value cannot be read.
      return reply_error(m, "org.freedesktop.DBus.Error.UnknownProperty", "No such property");
    }
    if (i == "org.example.Custom" && mem == "Ping") return method_ping(m, nullptr, nullptr), 1;
    if (i == "org.example.Custom" && mem == "One")
      return reply_error(m, "org.example.Error.Failed", "One failed");
  }
  // Hostile shapes: nesting far deeper than any stack takes, children
  // without end, children without names, the same child twice.
  if (introspect && (p == "/org/example/DeepNodes" || p == "/org/example/DeepAnnotations")) {
    bool nodes = p == "/org/example/DeepNodes";
    std::string open = nodes ? "<node>" : "<annotation name='k' value='v'>";
    std::string close = nodes ? "</node>" : "</annotation>";
    // Annotations need an enclosing node to be a proper document; the nested nodes bring their own
    // outermost element.
    std::string xml = nodes ? "" : "<node>";
    // This counter hides the string i declared above, which holds the interface name. For nodes
    // the result is 300000 * (6 + 7) = 3900000 bytes.
    for (int i = 0; i < 300000; ++i) xml += open;
    for (int i = 0; i < 300000; ++i) xml += close;
    if (!nodes) xml += "</node>";
    return sd_bus_reply_method_return(m, "s", xml.c_str()), 1;
  }
  // Matching the start of the path makes every descendant, such as /org/example/Wide/a/b, answer
  // with two more children.
  if (p.rfind("/org/example/Wide", 0) == 0 && introspect)
    return sd_bus_reply_method_return(m, "s", "<node><node name='a'/><node name='b'/></node>"), 1;
  if (p == "/org/example/Unnamed" && introspect)
    return sd_bus_reply_method_return(
               m, "s", "<node><interface name='org.example.Leaf'/><node/><node/></node>"),
           1;
  if (p == "/org/example/Twice" && introspect)
    return sd_bus_reply_method_return(
               m, "s", "<node><node name='Leaf'/><node name='/org/example/Twice/Leaf'/></node>"),
           1;
  if (p == "/org/example/Twice/Leaf" && introspect)
    return sd_bus_reply_method_return(m, "s", "<node><interface name='org.example.Leaf'/></node>"),
           1;
  // Every level names itself and one more below it.
  if (p.rfind("/org/example/Loop", 0) == 0 && introspect) {
    // The first child is the object's own absolute path, the second a relative name one level
    // down. Both a cycle and an endless descent come from this one answer.
    std::string xml = "<node><interface name='org.example.Leaf'/><node name='" + p +
                      "'/><node name='Deeper'/></node>";
    return sd_bus_reply_method_return(m, "s", xml.c_str()), 1;
  }
  if ((p == "/org/example/Custom/Rel" || p == "/org/example/Custom/Abs") && introspect)
    return sd_bus_reply_method_return(m, "s", kLeafXml), 1;
  // Everything else, including introspection of the main object, is left to sd-bus and the
  // vtables.
  return 0;
}

// Called once for each connection. The null slots tie the registrations to the life of the bus
// object, so nothing has to be released by hand, and after a failure the remaining steps are
// skipped and the first error is returned.
int add_objects(sd_bus *bus) {
  int r = sd_bus_add_filter(bus, nullptr, filter, nullptr);
  if (r >= 0) r = sd_bus_add_object_vtable(bus, nullptr, kPath, kIface, kIfaceVtable, nullptr);
  for (const char *child : {"/Child1", "/Child2"}) {
    std::string path = std::string(kPath) + child;
    if (r >= 0)
      r = sd_bus_add_object_vtable(bus, nullptr, path.c_str(), "org.example.Child", kChildVtable,
                                   nullptr);
  }
  return r;
}

// Direct (peer-to-peer) clients: each accepted socket becomes a server bus.
int on_accept(sd_event_source *, int fd, uint32_t, void *) {
  int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  // A client that has already gone is no reason to stop listening; a negative return would switch
  // the event source off.
  if (client < 0) return 0;
  sd_bus *bus = nullptr;
  sd_id128_t id;
  sd_id128_randomize(&id);
  // The socket serves for both reading and writing. It and the server role must be set before
  // sd_bus_start, as sd-bus refuses such settings on a started connection.
  if (sd_bus_new(&bus) < 0 || sd_bus_set_fd(bus, client, client) < 0 ||
      sd_bus_set_server(bus, 1, id) < 0 || add_objects(bus) < 0 ||
      sd_bus_attach_event(bus, event, 0) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_unref(bus);
    close(client);
  }
  return 0;  // the bus lives as long as the service
}

int listen_on(const char *path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  // A socket file left from an earlier run would make bind fail with "address already in use".
  unlink(path);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 ||
      listen(fd, 16) < 0)
    return -errno;
  // Without a slot pointer the source belongs to the event loop and lives as long as it does.
  return sd_event_add_io(event, nullptr, fd, EPOLLIN, on_accept, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  // The bus sets this variable for services it starts itself. The session address comes second,
  // and --address overrides both.
  const char *address = getenv("DBUS_STARTER_ADDRESS");
  if (!address) address = getenv("DBUS_SESSION_BUS_ADDRESS");
  const char *name = "org.example.Svc";
  const char *listen_path = nullptr;
  bool queue = false;
  // Options are read in pairs, which is why --queue takes a value that is not looked at. A last
  // option without a value is ignored, and so are unknown pairs.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--address")
      address = argv[i + 1];
    else if (opt == "--name")
      name = argv[i + 1];
    else if (opt == "--listen")
      listen_path = argv[i + 1];
    else if (opt == "--queue")
      queue = true;
  }
  if (!address) {
    fprintf(stderr, "no bus address\n");
    return 2;
  }
  sd_event_default(&event);
  sd_bus *bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, address);
  // As a bus client, the connection says hello to the bus and gets a unique name, which is printed
  // below.
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  // The objects are in place before the name is requested, so a client that sees the name finds
  // them there.
  if (r >= 0) r = add_objects(bus);
  // Without the queue flag a name held by another peer is an error and the service exits with 1.
  // With it the request succeeds, and the bus hands the name over when the owner leaves.
  if (r >= 0) r = sd_bus_request_name(bus, name, queue ? SD_BUS_NAME_QUEUE : 0);
  if (r >= 0) r = sd_bus_attach_event(bus, event, 0);
  // Ends the event loop when the bus goes away, so the service does not outlive its bus.
  if (r >= 0) r = sd_bus_set_exit_on_disconnect(bus, 1);
  // The socket exists before the ready line is printed, so a reader of that line can connect at
  // once.
  if (r >= 0 && listen_path) r = listen_on(listen_path);
  if (r < 0) {
    fprintf(stderr, "test service: %s\n", strerror(-r));
    return 1;
  }
  const char *unique = "";
  sd_bus_get_unique_name(bus, &unique);
  printf("ready %s %s\n", name, unique);
  // Output to a pipe is buffered in full, and the loop that follows would hold the line back.
  fflush(stdout);
  r = sd_event_loop(event);
  sd_bus_flush_close_unref(bus);
  return r < 0 ? 1 : 0;
}
