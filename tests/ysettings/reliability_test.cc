// Concurrent writers lose nothing, and a writer killed at any moment leaves
// the old or the new settings file.
#include "settings-cli.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "ylem/error.h"
#include "ylem/keyfile.h"
#include "ylem/strfuncs.h"

namespace {

using settings_cli::World;

// Builds one schema at the fixed path /t/many/ with integer keys k0 to k(n-1), so many_keys(20)
// ends at k19. Each key defaults to 0, so a test has to store some other number to tell a written
// key from an untouched one.
std::string many_keys(int n) {
  std::string keys;
  for (int i = 0; i < n; i++)
    keys += "<key name='k" + std::to_string(i) + "' type='i'><default>0</default></key>";
  return "<schema id='t.many' path='/t/many/'>" + keys + "</schema>";
}

TEST(YsettingsReliability, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 50;
  World world(many_keys(kWriters));
  // Every writer is started before the first is waited for, so that their updates of the one
  // settings file can overlap.
  std::vector<std::unique_ptr<cli::Process>> writers;
  for (int i = 0; i < kWriters; i++)
    writers.push_back(
        world.start({"set", "t.many", "k" + std::to_string(i), std::to_string(i + 1)}));
  for (auto &writer : writers) EXPECT_EQ(writer->wait(60000), 0) << writer->err();

  cli::Result listed = world.run({"list-recursively", "t.many"});
  for (int i = 0; i < kWriters; i++) {
    // Writer i stores i + 1, never the default 0, so a lost update shows up as a missing line. The
    // closing newline keeps "k1 2" from matching a longer number such as 20.
    std::string line = "t.many k" + std::to_string(i) + " " + std::to_string(i + 1) + "\n";
    EXPECT_NE(listed.out.find(line), std::string::npos) << line;
  }
}

TEST(YsettingsReliability, KilledWriterLeavesOldOrNewFile) {
  World world(many_keys(20));
  // Fill the file so that a write takes more than one system call.
  for (int i = 0; i < 20; i++)
    ASSERT_EQ(
        world.run({"set", "t.many", "k" + std::to_string(i), std::to_string(1000 + i)}).status, 0);
  std::mt19937 random(12345);
  int killed = 0;
  for (int round = 0; round < 40; round++) {
    // Each round replaces the value the round before ended with: round 3 writes 5003 over 5002.
    // Round 0 finds the 1000 stored by the filling loop.
    int old_value = 5000 + round - 1, new_value = 5000 + round;
    if (round == 0) old_value = 1000;
    auto writer = world.start({"set", "t.many", "k0", std::to_string(new_value)});
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    writer->send_signal(SIGKILL);
    // Only a writer ended by the signal counts (128 + 9 = 137). One that finished first is not
    // counted, but its round still checks the file.
    if (writer->wait() == 128 + SIGKILL) killed++;

    std::string content = cli::read_file(world.settings_file());
    YKeyFile *file = y_key_file_new();
    YErrorHolder error;
    ASSERT_TRUE(y_key_file_load_from_data(file, content.data(), static_cast<yssize>(content.size()),
                                          Y_KEY_FILE_NONE, error.out()))
        << content;
    YCharPtr k0(y_key_file_get_value(file, "/t/many/", "k0", nullptr));
    YCharPtr k19(y_key_file_get_value(file, "/t/many/", "k19", nullptr));
    // The two strings are used after this, so they must not depend on the key file. Releasing it
    // before the next assertion matters because a failed ASSERT returns from the test at once.
    y_key_file_unref(file);
    ASSERT_TRUE(k0 && k19) << content;
    std::string value = k0.get();
    EXPECT_TRUE(value == std::to_string(old_value) || value == std::to_string(new_value)) << value;
    // No round writes k19, so it must still hold 1000 + 19 from the filling loop, whichever
    // version of the file survived the kill.
    EXPECT_STREQ(k19.get(), "1019");
    // Start the next round from a known value.
    ASSERT_EQ(world.run({"set", "t.many", "k0", std::to_string(new_value)}).status, 0);
  }
  EXPECT_GT(killed, 0);  // some writers died before they were done
}

}  // namespace
