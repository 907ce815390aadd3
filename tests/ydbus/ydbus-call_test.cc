// ydbus call and emit against the test service.
#include <gtest/gtest.h>

#include "service-fixture.h"

namespace {

// Runs ydbus call and emit as child processes on a private bus and checks their exit status,
// stdout and stderr. The fixture starts the test service before each test body, so the call helper
// can count on org.example.Svc being there. Tables hold the inputs with the expected text,
// compared whole where ydbus words all of it and as a prefix where the tail is left open. The emit
// tests also watch the bus from a second process, which must be listening before the first signal
// is sent.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class YDBusCall : public ServiceTest {
 protected:
  // GoogleTest builds a new fixture for each test, so each one gets its own bus and service.
  // start_service returns only after waiting for a line of the service's output; its unique name
  // is not needed here.
  void SetUp() override { start_service(); }
  cli::Result call(const std::string &path, const std::string &method,
                   std::vector<std::string> params = {}, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"call",          "--session", "--dest",   "org.example.Svc",
                                     "--object-path", path,        "--method", method};
    // Options must come before the method's parameters. A parameter list with a value like -1.5
    // starts with its own "--", so that the value is not taken for an option.
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), params.begin(), params.end());
    return ydbus(args);
  }
};

TEST_F(YDBusCall, TypedParametersFromIntrospection) {
  // The Ping replies are string lengths: a"b gives 3, so the escaping added for the retry must not
  // reach the service. Raw.Echo shows how values survive the round trip: @ai [] keeps its
  // annotation because an empty array has no element to tell its type, and byte 3 comes back as
  // 0x03.
  struct {
    std::string method;
    std::vector<std::string> params;
    const char *out;
  } cases[] = {
      {"org.example.Iface.Ping", {"hello"}, "(5,)\n"},          // the quoted retry
      {"org.example.Iface.Ping", {"42"}, "(2,)\n"},             // "s" makes 42 a string
      {"org.example.Iface.Ping", {"a\"b"}, "(3,)\n"},           // the quote is escaped
      {"org.example.Iface.Add", {"40", "2"}, "(int64 42,)\n"},  // "u" makes 2 unsigned
      {"org.example.Iface.Nothing", {}, "()\n"},
      {"org.example.Iface.Echo", {"<[1, 2]>"}, "(<[1, 2]>,)\n"},
      {"org.example.Raw.Echo",
       {"--", "{'a': <(1, 'x', [byte 3])>}", "[(uint16 1, objectpath '/p', signature 'as')]",
        "@ai []", "true", "-1.5", "int64 -9", "uint64 9", "int16 -2", "b'hi'"},
       "({'a': <(1, 'x', [byte 0x03])>}, [(uint16 1, objectpath '/p', signature 'as')], @ai [], "
       "true, -1.5, int64 -9, uint64 9, int16 -2, b'hi')\n"},
  };
  for (const auto &c : cases) {
    cli::Result r = call("/org/example/Obj", c.method, c.params);
    EXPECT_EQ(r.status, 0) << c.method << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.method;
    EXPECT_EQ(r.err, "");
  }
}

// One declared parameter and three passed leave two in excess, yet one warning is expected.
// Comparing the whole of stderr catches a second one, and also fixes the order of warning, error
// and hint.
TEST_F(YDBusCall, TooManyParametersWarnOnce) {
  cli::Result r = call("/org/example/Custom", "org.example.Custom.One", {"1", "2", "3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Warning: Introspection data indicates 1 parameters but more was passed\n"
            "Error: YDBus.Error:org.example.Error.Failed: One failed\n"
            "(According to introspection data, you need to pass 'u')\n");
}

// The rows cover errors returned over the bus and errors ydbus finds by itself. 'Ping' has no
// interface part, '[1' is an unclosed array reported with the type known from introspection, and
// 'just 5' parses well but as a maybe, which D-Bus has no type for.
TEST_F(YDBusCall, FailingCallsAndTheirHints) {
  struct {
    std::string path, method;
    std::vector<std::string> params;
    const char *err;
  } cases[] = {
      {"/org/example/Obj",
       "org.example.Iface.Fail",
       {},
       "Error: YDBus.Error:org.example.Error.Failed: Something failed\n"
       "(According to introspection data, you need to pass '')\n"},
      {"/org/example/Obj",
       "org.example.Iface.Add",
       {"1"},
       "Error: YDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: "},
      {"/org/example/Obj",
       "org.example.Iface.Missing",
       {},
       "Error: YDBus.Error:org.freedesktop.DBus.Error.UnknownMethod: "},
      {"/org/example/Obj", "Ping", {}, "Error: Method name 'Ping' is invalid\n"},
      {"/org/example/Obj",
       "org.example.Iface.Add",
       {"[1"},
       "Error parsing parameter 1 of type 'i': "},
      {"/org/example/Obj",
       "org.example.Raw.Echo",
       {"just 5"},
       "Error: A value of type '(mi)' cannot be sent over D-Bus: it holds a maybe type\n"},
      {"/org/example/Obj",
       "org.example.Raw.Echo",
       {"handle 3"},
       "Error: Handle values cannot be sent: there is no file descriptor to pass\n"},
  };
  for (const auto &c : cases) {
    cli::Result r = call(c.path, c.method, c.params);
    EXPECT_EQ(r.status, 1) << c.method;
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the start, so this is a prefix test. Entries ending
    // in ": " leave the rest of the message open.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << c.method << " -> " << r.err;
  }
  // The hint follows message text that the table leaves open, so it is searched for separately.
  // Add declares two parameters, i and u, and the hint names both although one was passed.
  cli::Result add = call("/org/example/Obj", "org.example.Iface.Add", {"1"});
  EXPECT_TRUE(contains(add.err, "(According to introspection data, you need to pass 'iu')\n"))
      << add.err;
}

TEST_F(YDBusCall, UnexpectedIntrospectionDoesNotStopTheCall) {
  // Broken XML and a reply of the wrong type: the call goes on untyped.
  for (const char *path : {"/org/example/Bad", "/org/example/WrongType"}) {
    // With no declared types, hello still goes out as a string and 7 as an int32, the default
    // integer type, which prints without an annotation.
    cli::Result r = call(path, "org.example.Raw.Echo", {"hello", "7"});
    EXPECT_EQ(r.status, 0) << path << ": " << r.err;
    EXPECT_EQ(r.out, "('hello', 7)\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(YDBusCall, TimeoutOfAPeerThatNeverAnswers) {
  // The short limit keeps the test from waiting out the default timeout on a method that does not
  // reply.
  cli::Result r = call("/org/example/Obj", "org.example.Raw.Hang", {}, {"--timeout", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: Timeout was reached\n");
}

// A peer that goes away without replying: the bus's own error, name and
// text, not a timeout of ours.
TEST_F(YDBusCall, PeerThatVanishesKeepsTheBusError) {
  cli::Result r = call("/org/example/Obj", "org.example.Raw.Vanish", {});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("org.freedesktop.DBus.Error.NoReply"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Timeout was reached"), std::string::npos) << r.err;
}

// Values nested past the D-Bus limits are refused before anything is sent,
// by every command that sends one; the limits themselves still go out.
TEST_F(YDBusCall, ValuesNestedPastTheLimitsAreRefused) {
  // Wraps a 1 in n pairs of brackets: nested(2, '<', '>') gives <<1>>.
  auto nested = [](int n, char open, char close) {
    return std::string(n, open) + "1" + std::string(n, close);
  };
  const std::string kTooDeep =
      "Error: The value is nested too deeply to be sent over D-Bus (at most 32 arrays, 32 "
      "structures and 64 containers in all)\n";
  struct Case {
    std::string value;
    // Each pair of rows sits on both sides of one limit. Variants are neither arrays nor
    // structures, so 64 and 65 of them test the total; 33 arrays are far below 64 containers, so
    // their refusal must come from the array limit.
    bool refused;
  } cases[] = {
      {nested(64, '<', '>'), false},
      {nested(65, '<', '>'), true},
      {nested(32, '[', ']'), false},
      {nested(33, '[', ']'), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    cli::Result emit = ydbus({"emit", "--session", "--object-path", "/org/example/Obj", "--signal",
                              "org.example.Iface.Changed", c.value});
    EXPECT_EQ(emit.status, c.refused ? 1 : 0) << emit.err;
    cli::Result echo = call("/org/example/Obj", "org.example.Raw.Echo", {c.value});
    if (c.refused) {
      EXPECT_EQ(emit.err, kTooDeep);
      EXPECT_EQ(echo.status, 1);
      // For emit the message must be all of stderr; for call it may stand anywhere in it.
      EXPECT_NE(echo.err.find(kTooDeep), std::string::npos) << echo.err;
    }
  }
}

TEST_F(YDBusCall, AddressConnectionNeedsNoDestination) {
  // The second service listens on a socket of its own. The call helper would add --session and
  // --dest, so the command is spelled out here: a direct connection has one peer and no names to
  // choose from.
  std::string socket = bus.dir() + "/direct";
  start_service("org.example.Direct", {"--listen", socket});
  cli::Result r = ydbus({"call", "--address", "unix:path=" + socket, "--object-path",
                         "/org/example/Obj", "--method", "org.example.Iface.Ping", "abc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "(3,)\n");
}

TEST_F(YDBusCall, EmitValidation) {
  struct {
    std::vector<std::string> args;
    const char *err;
  } cases[] = {
      {{}, "Error: object path not specified.\n"},
      {{"--object-path", "x"}, "Error: x is not a valid object path\n"},
      {{"--object-path", "/a"}, "Error: signal not specified.\n"},
      {{"--object-path", "/a", "--signal", "Ping"},
       "Error: signal must be the fully-qualified name.\n"},
      {{"--object-path", "/a", "--signal", "org..x.Ping"},
       "Error: org..x is not a valid interface name\n"},
      {{"--object-path", "/a", "--signal", "org.x.9Ping"},
       "Error: 9Ping is not a valid member name\n"},
      {{"--object-path", "/a", "--signal", "org.x.Ping", "--dest", "org.example.Name"},
       "Error: org.example.Name is not a valid unique bus name.\n"},
      {{"--object-path", "/a", "--signal", "org.x.Ping", "abc\\"}, "Error parsing parameter 1: "},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"emit", "--session"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    cli::Result r = ydbus(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

TEST_F(YDBusCall, EmitDeliversTheSignalWithItsArguments) {
  // The bus's own monitor sees what left the emitting process before it exited.
  cli::Process watcher({"/usr/bin/dbus-monitor", "--address", bus.address(),
                        "type='signal',interface='org.example.Probe'"},
                       bus.options());
  // dbus-monitor loses its unique name when the bus turns it into a monitor, so this line shows
  // that it is watching. A signal emitted earlier could be missed.
  ASSERT_TRUE(watcher.wait_for_output("member=NameLost")) << watcher.err();
  for (std::vector<std::string> params : {std::vector<std::string>{}, {"7", "'x'"}}) {
    std::vector<std::string> args = {"emit", "--session", "--object-path",
                                     "/a/b", "--signal",  "org.example.Probe.Hit"};
    args.insert(args.end(), params.begin(), params.end());
    cli::Result r = ydbus(args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // The arguments are part of the pattern, so the first signal, which has the same header, cannot
  // satisfy the wait. Once the second has arrived, the first is in the output too.
  const char second[] =
      "path=/a/b; interface=org.example.Probe; member=Hit\n"
      "   int32 7\n   string \"x\"\n";
  ASSERT_TRUE(watcher.wait_for_output(second)) << watcher.out();
  // The first signal carries no arguments: its line is followed by the next signal.
  std::string out = watcher.out();
  size_t first = out.find("path=/a/b; interface=org.example.Probe; member=Hit\n");
  ASSERT_NE(first, std::string::npos);
  // Compares the seven characters after the header's newline: an argument line would begin with
  // spaces instead.
  EXPECT_EQ(out.compare(out.find('\n', first) + 1, 7, "signal "), 0) << out;
}

TEST_F(YDBusCall, EmitReachesAMonitor) {
  // emit accepts only a unique name as --dest, so the listener's returned name is kept.
  std::string dest = start_service("org.example.Listener");
  cli::Process monitor({cli::tool("ydbus"), "monitor", "--session", "--dest", "org.example.Svc"},
                       bus.options());
  // The monitor must have found the owner before anything is emitted, or the later checks could
  // miss signals.
  ASSERT_TRUE(monitor.wait_for_output("is owned by")) << monitor.err();
  // A signal from the service itself shows up; ours (another sender) does not.
  cli::Result emit = ydbus({"emit", "--session", "--object-path", "/org/example/Obj", "--signal",
                            "org.example.Iface.Changed", "from-emit"});
  EXPECT_EQ(emit.status, 0) << emit.err;
  EXPECT_EQ(emit.out, "");
  cli::Result unicast = ydbus({"emit", "--session", "--dest", dest, "--object-path", "/a",
                               "--signal", "org.example.Iface.Changed"});
  EXPECT_EQ(unicast.status, 0) << unicast.err;
  // Makes the service send the signal itself. It comes after the emit above, so waiting for 'real'
  // gives the foreign signal time to show up before its absence is checked.
  cli::Result trigger = call("/org/example/Obj", "org.example.Iface.EmitChanged", {"real"});
  ASSERT_EQ(trigger.status, 0) << trigger.err;
  ASSERT_TRUE(monitor.wait_for_output("/org/example/Obj: org.example.Iface.Changed ('real',)\n"))
      << monitor.out();
  EXPECT_FALSE(contains(monitor.out(), "from-emit"));
}

}  // namespace
