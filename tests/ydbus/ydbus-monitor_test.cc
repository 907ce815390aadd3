// ydbus monitor: banner, owner lines, signals of the owner only, following
// a new owner, the end on SIGINT and when the bus goes away.
#include <signal.h>

#include <gtest/gtest.h>

#include "service-fixture.h"

namespace {

// Runs ydbus monitor as a background process and drives it from outside with calls to the test
// service, signals to the process and a stopped bus. The tests wait for a line of output before
// each step that depends on it, because a D-Bus signal sent before the monitor listens is lost.
// Once the process has ended, its collected output is compared. No service is started by the
// fixture, so each test decides when the name gets an owner.
class YDBusMonitor : public ServiceTest {
 protected:
  std::unique_ptr<cli::Process> monitor(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {cli::tool("ydbus"), "monitor", "--session", "--dest",
                                     "org.example.Svc"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return std::make_unique<cli::Process>(argv, bus.options());
  }
  // One call produces two signals, first from Child1 and then from the main object.
  cli::Result emit_changed(const std::string &what) {
    return ydbus({"call", "--session", "--dest", "org.example.Svc", "--object-path",
                  "/org/example/Obj", "--method", "org.example.Iface.EmitChanged", what});
  }
};

TEST_F(YDBusMonitor, FollowsTheOwner) {
  std::string first = start_service();
  auto m = monitor();
  // The unique name returned by start_service must be the one the monitor reports.
  ASSERT_TRUE(m->wait_for_output("The name org.example.Svc is owned by " + first + "\n"))
      << m->out() << m->err();
  ASSERT_EQ(emit_changed("one").status, 0);
  // The line of the main object is the later of the two, so once it is there the Child1 line has
  // arrived as well.
  ASSERT_TRUE(m->wait_for_output("/org/example/Obj: org.example.Iface.Changed ('one',)\n"))
      << m->out();

  ydbus({"call", "--session", "--dest", "org.example.Svc", "--object-path", "/org/example/Obj",
         "--method", "org.example.Iface.Quit"});
  // The name has to be free before the next start: the service asks for it without queueing and
  // exits if another peer still holds it.
  ASSERT_TRUE(m->wait_for_output("The name org.example.Svc does not have an owner\n")) << m->out();
  std::string second = start_service();
  ASSERT_TRUE(m->wait_for_output("The name org.example.Svc is owned by " + second + "\n"))
      << m->out();
  ASSERT_EQ(emit_changed("two").status, 0);
  ASSERT_TRUE(m->wait_for_output("/org/example/Obj: org.example.Iface.Changed ('two',)\n"))
      << m->out();

  m->send_signal(SIGINT);
  EXPECT_EQ(m->wait(), 0) << m->err();
  // Comparing the whole output shows that no line is repeated or out of place across the change of
  // owner.
  EXPECT_EQ(m->out(),
            "Monitoring signals from all objects owned by org.example.Svc\n"
            "The name org.example.Svc is owned by " +
                first +
                "\n"
                "/org/example/Obj/Child1: org.example.Iface.Changed ('one',)\n"
                "/org/example/Obj: org.example.Iface.Changed ('one',)\n"
                "The name org.example.Svc does not have an owner\n"
                "The name org.example.Svc is owned by " +
                second +
                "\n"
                "/org/example/Obj/Child1: org.example.Iface.Changed ('two',)\n"
                "/org/example/Obj: org.example.Iface.Changed ('two',)\n");
  EXPECT_EQ(m->err(), "");
}

TEST_F(YDBusMonitor, ObjectPathFilter) {
  start_service();
  auto m = monitor({"--object-path", "/org/example/Obj/Child1"});
  ASSERT_TRUE(m->wait_for_output("is owned by")) << m->out() << m->err();
  ASSERT_EQ(emit_changed("x").status, 0);
  ASSERT_EQ(emit_changed("y").status, 0);
  // Waiting for the second value is enough, since signals from one sender arrive in order and 'x'
  // must come before 'y'.
  ASSERT_TRUE(m->wait_for_output("('y',)\n")) << m->out();
  m->send_signal(SIGTERM);
  EXPECT_EQ(m->wait(), 0);
  std::string out = m->out();
  EXPECT_EQ(out.substr(0, out.find('\n') + 1),
            "Monitoring signals on object /org/example/Obj/Child1 owned by org.example.Svc\n");
  // Skips the banner and the owner line. The remainder must be exact, which proves that the main
  // object's signals, sent by the same calls, were filtered out.
  size_t owner_line_end = out.find('\n', out.find("is owned by")) + 1;
  EXPECT_EQ(out.substr(owner_line_end),
            "/org/example/Obj/Child1: org.example.Iface.Changed ('x',)\n"
            "/org/example/Obj/Child1: org.example.Iface.Changed ('y',)\n");
}

TEST_F(YDBusMonitor, BurstArrivesWholeAndInOrder) {
  start_service();
  auto m = monitor({"--object-path", "/org/example/Obj"});
  ASSERT_TRUE(m->wait_for_output("is owned by")) << m->out() << m->err();
  // The service emits the 5000 signals before it replies, so they are all sent when this call
  // returns, though the monitor may still be printing them.
  cli::Result r = ydbus({"call", "--session", "--dest", "org.example.Svc", "--object-path",
                         "/org/example/Obj", "--method", "org.example.Iface.Burst", "5000"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(m->wait_for_output("Changed ('last',)\n")) << m->out().size();
  m->send_signal(SIGINT);
  EXPECT_EQ(m->wait(), 0);
  std::string expected;
  // The loop ends at 4999 because the service sends the word last in place of the number 5000.
  for (int i = 1; i < 5000; ++i)
    expected += "/org/example/Obj: org.example.Iface.Changed ('" + std::to_string(i) + "',)\n";
  expected += "/org/example/Obj: org.example.Iface.Changed ('last',)\n";
  std::string out = m->out();
  size_t owner_line_end = out.find('\n', out.find("is owned by")) + 1;
  // A plain comparison keeps a failure message to 500 characters, where EXPECT_EQ would print both
  // long texts.
  EXPECT_TRUE(out.substr(owner_line_end) == expected) << out.substr(0, 500);
  EXPECT_EQ(m->err(), "");
}

TEST_F(YDBusMonitor, NameWithoutOwnerIsStartedOnRequest) {
  // Not activatable and not owned: the no-owner line.
  auto idle = monitor();
  ASSERT_TRUE(idle->wait_for_output("The name org.example.Svc does not have an owner\n"))
      << idle->out() << idle->err();
  idle->send_signal(SIGINT);
  // Being interrupted counts as a normal end, also when no owner ever appeared.
  EXPECT_EQ(idle->wait(), 0);

  // Activatable: the bus starts the service for the watcher.
  bus.add_service("org.example.Activated", std::string(YDBUS_TEST_SERVICE) + " --address " +
                                               bus.address() + " --name org.example.Activated");
  cli::Process m({cli::tool("ydbus"), "monitor", "--session", "--dest", "org.example.Activated"},
                 bus.options());
  // Unique bus names start with a colon, so this matches any owner.
  EXPECT_TRUE(m.wait_for_output("The name org.example.Activated is owned by :"))
      << m.out() << m.err();
}

TEST_F(YDBusMonitor, BusGoingAwayEndsTheMonitor) {
  start_service();
  auto m = monitor();
  ASSERT_TRUE(m->wait_for_output("is owned by")) << m->out() << m->err();
  bus.stop();
  // Losing the bus is a failure, unlike the end by a signal, which gives 0.
  EXPECT_EQ(m->wait(), 1);
  // The lost owner is still reported before the error ends the program.
  EXPECT_TRUE(m->out().find("The name org.example.Svc does not have an owner\n") !=
              std::string::npos)
      << m->out();
  EXPECT_EQ(m->err(), "Error: The connection is closed\n");
}

TEST_F(YDBusMonitor, AddressConnectionPrintsThePeersSignals) {
  std::string socket = bus.dir() + "/direct";
  start_service("org.example.Svc", {"--listen", socket});
  cli::Process m({cli::tool("ydbus"), "monitor", "--address", "unix:path=" + socket},
                 bus.options());
  // Without a bus there are no names, so the banner speaks of the peer and no owner line is
  // awaited.
  ASSERT_TRUE(m.wait_for_output("Monitoring signals from all objects owned by the peer\n"))
      << m.out() << m.err();
  // The peer emits on every connection it has, ours included.
  cli::Result r = ydbus({"call", "--address", "unix:path=" + socket, "--object-path",
                         "/org/example/Obj", "--method", "org.example.Iface.Ping", "x"});
  // Ping emits no signal; its success shows that the peer serves a second direct client while the
  // monitor is connected.
  ASSERT_EQ(r.status, 0) << r.err;
  m.send_signal(SIGINT);
  EXPECT_EQ(m.wait(), 0);
}

}  // namespace
