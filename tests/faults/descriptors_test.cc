// Few file descriptors left (ulimit -n): every bus command and monitor either
// works or ends with a message and status 1, never with an abort, and a
// monitor that could not set up its signal handlers or its watch says so
// and exits 1 instead of running without them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "private-bus.h"
#include "process.h"

namespace {

struct Command {
  const char *name;
  std::vector<std::string> argv;
  bool runs_until_interrupted;
};

// argv under a descriptor limit of n, without the descriptors the test
// runner may have left open (a new descriptor takes the lowest free number,
// which the limit bounds).
std::vector<std::string> limited(int n, const std::vector<std::string> &argv) {
  std::vector<std::string> words{"/bin/sh", "-c",
                                 "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- && ulimit -n " +
                                     std::to_string(n) + " && exec \"$@\"",
                                 "sh"};
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

class FewDescriptors : public ::testing::Test {
 protected:
  void SetUp() override {
    cli::write_file(schemas.file("t.yschema.xml"),
                    "<schemalist><schema id='t.app' path='/t/app/'><key name='k' type='i'>"
                    "<default>1</default></key></schema></schemalist>");
    ASSERT_EQ(cli::run({cli::tool("ylem-compile-schemas"), schemas.path()}).status, 0);
    start({YDBUS_TEST_SERVICE, "--address", bus.address(), "--name", "org.example.Svc"}, "\n");
    start({YAPPLICATION_TEST_APP, "--address", bus.address(), "--name", "org.example.viewer",
           "--log", schemas.file("calls.log")},
          "ready\n");
  }

  void start(const std::vector<std::string> &argv, const std::string &ready) {
    peers.push_back(std::make_unique<cli::Process>(argv, bus.options()));
    ASSERT_TRUE(peers.back()->wait_for_output(ready)) << peers.back()->err();
  }

  cli::Options options() const {
    cli::Options o = bus.options();
    o.env["XDG_CONFIG_HOME"] = schemas.file("config");
    o.env["YSETTINGS_BACKEND"] = std::nullopt;
    // In a sanitizer build the leak checker needs descriptors of its own at
    // exit (it reads /proc), which these runs do not leave it.
    const char *asan = getenv("ASAN_OPTIONS");
    o.env["ASAN_OPTIONS"] =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    return o;
  }

  std::vector<Command> commands() const {
    const std::string ydbus = cli::tool("ydbus");
    const std::vector<std::string> svc = {"--session", "--dest", "org.example.Svc", "--object-path",
                                          "/org/example/Obj"};
    auto with = [&](std::vector<std::string> head, const std::vector<std::string> &tail) {
      head.insert(head.end(), tail.begin(), tail.end());
      return head;
    };
    return {
        {"ydbus call",
         with(with({ydbus, "call"}, svc), {"--method", "org.example.Iface.Ping", "hi"}), false},
        {"ydbus introspect", with({ydbus, "introspect"}, svc), false},
        {"ydbus emit",
         {ydbus, "emit", "--session", "--object-path", "/a", "--signal", "a.b.C"},
         false},
        {"yapplication action",
         {cli::tool("yapplication"), "action", "org.example.viewer", "zoom.set", "uint32 7"},
         false},
        {"ydbus monitor", {ydbus, "monitor", "--session", "--dest", "org.example.Svc"}, true},
        {"ysettings monitor",
         {cli::tool("ysettings"), "--schemadir", schemas.path(), "monitor", "t.app"},
         true},
    };
  }

  cli::TempDir schemas;
  cli::PrivateBus bus;
  std::vector<std::unique_ptr<cli::Process>> peers;
};

TEST_F(FewDescriptors, FailWithAMessageOrWork) {
  for (const Command &command : commands()) {
    // Below four descriptors the dynamic loader itself fails.
    for (int n = 4; n <= 10; n++) {
      SCOPED_TRACE(std::string(command.name) + " with " + std::to_string(n) + " descriptors");
      if (!command.runs_until_interrupted) {
        cli::Result r = cli::run(limited(n, command.argv), options());
        EXPECT_TRUE(r.status == 0 || (r.status == 1 && !r.err.empty())) << r.status << " " << r.err;
        continue;
      }
      // Running or ended by now; an interrupt ends a working monitor with 0.
      cli::Process monitor(limited(n, command.argv), options());
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      monitor.send_signal(SIGINT);
      int status = monitor.wait(5000);
      EXPECT_TRUE(status == 0 || (status == 1 && !monitor.err().empty()))
          << status << " " << monitor.err();
    }
  }
}

}  // namespace
