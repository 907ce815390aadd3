// Dispatch, usage and the connection options.
#include <gtest/gtest.h>

#include "cli.h"
#include "service-fixture.h"

namespace {

// Checks what ydbus prints before it does any real work: the usage text, the choice of connection
// endpoint, and the first checks on destination and object path. Each case runs the program on the
// fixture's private bus and compares status, stdout and stderr. The service is started only by the
// tests that need it, since usage and endpoint errors come up without one.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Searched for as one block, so the order, the spacing and the closing line count as well.
const char kCommands[] =
    "Commands:\n"
    "  help         Shows this information\n"
    "  introspect   Introspect a remote object\n"
    "  monitor      Monitor a remote object\n"
    "  call         Invoke a method on a remote object\n"
    "  emit         Emit a signal\n"
    "\n"
    "Use \"ydbus COMMAND --help\" to get help on each command.\n";

using YDBusCli = ServiceTest;

TEST_F(YDBusCli, UsageGoesWhereItWasAskedFor) {
  cli::Result alone = ydbus({});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out, "");
  EXPECT_TRUE(contains(alone.err, "COMMAND")) << alone.err;
  EXPECT_TRUE(contains(alone.err, kCommands)) << alone.err;

  cli::Result help = ydbus({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // The text is the same in both cases; only the stream and the status differ. Asked for, it goes
  // to stdout with 0; with no command it goes to stderr with 1.
  EXPECT_EQ(help.out, alone.err);

  cli::Result unknown = ydbus({"frobnicate"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err.rfind("Unknown command 'frobnicate'\n", 0), 0u) << unknown.err;
  EXPECT_TRUE(contains(unknown.err, kCommands));
}

// The command's usage therefore goes to stderr with status 1, unlike that of "ydbus help".
TEST_F(YDBusCli, CommandHelpIsAnUnknownOption) {
  struct {
    const char *command, *summary;
  } cases[] = {
      {"call", "Invoke a method on a remote object."},
      {"emit", "Emit a signal."},
      {"introspect", "Introspect a remote object."},
      {"monitor", "Monitor a remote object."},
  };
  for (const auto &c : cases) {
    cli::Result r = ydbus({c.command, "--help"});
    EXPECT_EQ(r.status, 1) << c.command;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, c.summary)) << r.err;
    EXPECT_TRUE(contains(r.err, std::string("ydbus ") + c.command)) << r.err;
    EXPECT_TRUE(contains(r.err, "Connection Endpoint Options:")) << r.err;
    EXPECT_TRUE(contains(r.err, "Connect to given D-Bus address")) << r.err;
  }
}

TEST_F(YDBusCli, ConnectionEndpoints) {
  // A bare call also lacks a destination, path and method, but the endpoint is reported first. The
  // conflicts are found before connecting, so the nonexistent socket causes no error of its own.
  struct {
    std::vector<std::string> args;
    const char *err;
  } cases[] = {
      {{"call"}, "Error connecting: No connection endpoint specified\n"},
      {{"call", "--system", "--session"},
       "Error connecting: Multiple connection endpoints specified\n"},
      {{"introspect", "-y", "-a", "unix:path=/nonexistent"},
       "Error connecting: Multiple connection endpoints specified\n"},
      {{"emit", "--session", "--address", "unix:path=/nonexistent"},
       "Error connecting: Multiple connection endpoints specified\n"},
  };
  for (const auto &c : cases) {
    cli::Result r = ydbus(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  cli::Result missing = ydbus({"call", "--address", "unix:path=" + bus.dir() + "/none"});
  EXPECT_EQ(missing.status, 1);
  // Only the prefix is fixed; the reason for the failed connection is left open.
  EXPECT_EQ(missing.err.rfind("Error connecting: ", 0), 0u) << missing.err;
}

TEST_F(YDBusCli, BothBusOptionsReachThePrivateBus) {
  start_service();
  // The service lives on the private bus alone, so a reply through --system shows that the option
  // did not lead to the machine's own system bus.
  for (const char *endpoint : {"--session", "--system"}) {
    cli::Result r = ydbus({"call", endpoint, "--dest", "org.example.Svc", "--object-path",
                           "/org/example/Obj", "--method", "org.example.Iface.Ping", "hello"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "(5,)\n");
  }
}

TEST_F(YDBusCli, DestinationAndObjectPathSteps) {
  start_service();
  // The destination is checked before the object path. monitor has no row for a missing path
  // because it can watch a whole destination, but a path that is given must still be valid.
  struct {
    std::vector<std::string> args;
    const char *err;
  } cases[] = {
      {{"call", "--session"}, "Error: Destination is not specified\n"},
      {{"introspect", "--session"}, "Error: Destination is not specified\n"},
      {{"monitor", "--session"}, "Error: Destination is not specified\n"},
      {{"call", "--session", "--dest", "org.example.Svc"}, "Error: Object path is not specified\n"},
      {{"introspect", "--session", "--dest", "org.example.Svc"},
       "Error: Object path is not specified\n"},
      {{"call", "--session", "--dest", "org.example.Svc", "--object-path", "/bad/"},
       "Error: /bad/ is not a valid object path\n"},
      {{"monitor", "--session", "--dest", "org.example.Svc", "--object-path", "nope"},
       "Error: nope is not a valid object path\n"},
  };
  for (const auto &c : cases) {
    cli::Result r = ydbus(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
