// monitor: changes made by other processes arrive through the file watch,
// one line each, until the monitor is interrupted.
#include "settings-cli.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace {

using settings_cli::World;

bool ends_with(const std::string &text, const std::string &suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Waits until the output ends with `suffix`; returns the output.
std::string wait_for_suffix(cli::Process &process, const std::string &suffix) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ends_with(process.out(), suffix) && std::chrono::steady_clock::now() < deadline)
    process.wait_for_output(suffix, 50);
  return process.out();
}

TEST(YsettingsMonitor, ReportsChangesUntilInterrupted) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    World world;
    auto all = world.start({"monitor", "t.app"});
    auto one = world.start({"monitor", "t.app", "count"});

    // Both monitors are watching once each has reported a change made now.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0;; i++) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the monitors never reported:\n"
                                                            << all->out() << all->err() << "\n--\n"
                                                            << one->out() << one->err();
      world.run({"set", "t.app", "count", std::to_string(100 + i % 2)});
      if (all->wait_for_output("count: ", 50) && one->wait_for_output("count: ", 50)) break;
    }

    struct Step {
      std::vector<std::string> args;
      const char *all_line, *one_line;  // null: nothing reported
    } steps[] = {
        {{"set", "t.app", "count", "3"}, "count: uint32 3\n", "count: uint32 3\n"},
        {{"set", "t.app", "mode", "off"}, "mode: 'off'\n", nullptr},
        {{"set", "t.app", "files", "['x']"}, "files: ['x']\n", nullptr},
        {{"reset", "t.app", "count"}, "count: uint32 7\n", "count: uint32 7\n"},
    };
    for (const Step &step : steps) {
      ASSERT_EQ(world.run(step.args).status, 0);
      EXPECT_TRUE(ends_with(wait_for_suffix(*all, step.all_line), step.all_line)) << all->out();
      if (step.one_line) {
        EXPECT_TRUE(ends_with(wait_for_suffix(*one, step.one_line), step.one_line));
      }
    }
    EXPECT_TRUE(ends_with(one->out(), "count: uint32 3\ncount: uint32 7\n")) << one->out();
    // The same schema at another path is another settings object.
    ASSERT_EQ(world.run({"set", "t.win:/t/app/a/", "width", "3"}).status, 0);

    all->send_signal(signal_number);
    one->send_signal(signal_number);
    EXPECT_EQ(all->wait(), 0);
    EXPECT_EQ(one->wait(), 0);
    EXPECT_EQ(all->out().find("width"), std::string::npos);
    EXPECT_EQ(all->err(), "");
  }
}

}  // namespace
