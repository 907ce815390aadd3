// Output that cannot be written: every command that prints fails with a
// message instead of reporting success, and the monitor stops.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "service-fixture.h"

namespace {

const char kLost[] = "Failed to write to standard output: ";

class YDBusLostOutput : public ServiceTest {
 protected:
  void SetUp() override {
    if (!cli::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    start_service();
  }
  // ydbus ARGS with standard output on a full device.
  cli::Result to_full_device(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full",
                                     cli::tool("ydbus")};
    argv.insert(argv.end(), args.begin(), args.end());
    return cli::run(argv, bus.options());
  }
};

TEST_F(YDBusLostOutput, EveryCommandThatPrints) {
  const std::string target[] = {"--session", "--dest", "org.example.Svc", "--object-path",
                                "/org/example/Obj"};
  auto with_target = [&](std::vector<std::string> words) {
    words.insert(words.begin() + 1, std::begin(target), std::end(target));
    return words;
  };
  const std::vector<std::string> printing[] = {
      {"help"},
      {"complete", "ydbus ", "6"},
      {"complete",
       "ydbus call --session --dest org.example.Svc --object-path /org/example/"
       "Obj --method ",
       "84"},
      with_target({"call", "--method", "org.example.Iface.Ping", "hello"}),
      with_target({"introspect"}),
      with_target({"introspect", "--xml"}),
      with_target({"introspect", "--recurse"}),
      with_target({"monitor"}),
  };
  for (const auto &args : printing) {
    cli::Result r = to_full_device(args);
    std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_EQ(r.err, std::string(kLost) + "No space left on device\n") << shown;
  }
}

// A walk over a peer's objects ends at the first lost output instead of
// visiting the rest.
TEST_F(YDBusLostOutput, WalksStopWhenOutputIsLost) {
  cli::Result r = to_full_device({"introspect", "--session", "--dest", "org.example.Svc",
                                  "--object-path", "/org/example/Wide", "--recurse"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(0, 300), std::string(kLost) + "No space left on device\n");
}

// A monitor whose output fails after a while (a file size limit) stops at
// the first lost line.
TEST_F(YDBusLostOutput, MonitorStopsAtTheFirstLostLine) {
  std::string log = bus.dir() + "/monitor.log";
  cli::Options options;
  options.env["LOG"] = log;
  cli::Process monitor({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\" > \"$LOG\"",
                        cli::tool("ydbus"), "monitor", "--session", "--dest", "org.example.Svc"},
                       bus.options(options));
  auto owned = [&] {
    return cli::file_exists(log) && cli::read_file(log).find("is owned by") != std::string::npos;
  };
  for (int i = 0; i < 200 && !owned(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(owned()) << monitor.err();

  // Each call makes two lines of about 60 bytes; 512 bytes are allowed.
  for (int i = 0; i < 20; ++i)
    ydbus({"call", "--session", "--dest", "org.example.Svc", "--object-path", "/org/example/Obj",
           "--method", "org.example.Iface.EmitChanged", "a-line-of-some-length"});
  int status = monitor.wait();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(monitor.err(), std::string(kLost) + "File too large\n");
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_LE(st.st_size, 512);
}

}  // namespace
