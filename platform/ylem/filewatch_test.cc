// Tests of file watches: writes, replacements and removals seen through the loop.
#include "ylem/filewatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Exercises file watches against real files in a fresh temporary directory, with a main context
// private to each test. A test adds a watch whose callback gathers event bits in events_, changes
// files, then turns the loop until the bits it wants appear or a limit is reached. Tests that do
// not use the shared callback count calls instead. Nothing is delivered unless the loop is
// iterated, so the order of file operations and iterations decides what the watch can see.
class FileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/filewatch-XXXXXX";
    // mkdtemp writes the final name into the array, so it cannot be a string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    context_ = y_main_context_new();
    y_main_context_push_thread_default(context_);
    // Wakes blocking iterations so a missing event fails instead of hanging.
    y_timeout_add(
        20, [](ypointer) { return true; }, nullptr);
  }
  void TearDown() override {
    y_main_context_pop_thread_default(context_);
    y_main_context_unref(context_);
    fs::remove_all(dir_);
  }

  static bool record(const char *path, unsigned events, ypointer data) {
    auto *self = static_cast<FileWatchTest *>(data);
    // Copied, so the path can still be compared after the callback returns.
    self->path_seen_ = path;
    // Bits add up over calls, since one file operation may be reported in several.
    self->events_ |= events;
    return true;
  }

  // Iterates for up to about two seconds until all of wanted were seen.
  bool wait_for(unsigned wanted) {
    // The 20 ms timer ends a blocking iteration, so 100 turns without other events take about 2 s.
    for (int i = 0; i < 100 && (events_ & wanted) != wanted; ++i)
      y_main_context_iteration(context_, true);
    return (events_ & wanted) == wanted;
  }

  void drain() {
    for (int i = 0; i < 3; ++i) y_main_context_iteration(context_, true);
    events_ = 0;
  }

  // The temporary stream is destroyed at the end of the statement, so the file is closed before
  // the function returns.
  static void write_file(const std::string &path, const char *text) { std::ofstream(path) << text; }

  std::string dir_;
  YMainContext *context_ = nullptr;
  unsigned events_ = 0;
  std::string path_seen_;
};

TEST_F(FileWatchTest, FollowsAFileReplacedByRename) {
  std::string target = dir_ + "/settings.ini";
  write_file(target, "a");
  YErrorHolder error;
  ASSERT_NE(y_file_watch_add(target.c_str(), record, this, error.out()), 0u);
  // The second round shows that the watch outlived the first replacement, which put a different
  // inode under the name.
  for (int round = 0; round < 2; ++round) {
    std::string tmp = dir_ + "/settings.ini.tmp" + std::to_string(round);
    write_file(tmp, "b");
    drain();  // events for the temporary file's name are not ours
    EXPECT_EQ(events_, 0u);
    ASSERT_EQ(rename(tmp.c_str(), target.c_str()), 0);
    ASSERT_TRUE(wait_for(Y_FILE_WATCH_CREATED)) << "round " << round;
    EXPECT_EQ(path_seen_, target);
  }
  drain();
  write_file(target, "in place");
  EXPECT_TRUE(wait_for(Y_FILE_WATCH_CHANGED));
  ASSERT_EQ(unlink(target.c_str()), 0);
  EXPECT_TRUE(wait_for(Y_FILE_WATCH_DELETED));
}

TEST_F(FileWatchTest, SeesAFileInDirectoriesCreatedLater) {
  std::string target = dir_ + "/a/b/file";
  YErrorHolder error;
  ASSERT_NE(y_file_watch_add(target.c_str(), record, this, error.out()), 0u);
  ASSERT_EQ(mkdir((dir_ + "/a").c_str(), 0700), 0);
  // Lets the loop handle the first directory before the second is made inside it.
  drain();
  ASSERT_EQ(mkdir((dir_ + "/a/b").c_str(), 0700), 0);
  drain();
  EXPECT_EQ(events_, 0u);
  write_file(target, "x");
  EXPECT_TRUE(wait_for(Y_FILE_WATCH_CREATED | Y_FILE_WATCH_CHANGED));
  // And back: removing the directory and making it again keeps the watch.
  fs::remove_all(dir_ + "/a");
  EXPECT_TRUE(wait_for(Y_FILE_WATCH_DELETED));
  drain();
  // Both directories and the file are made here without a loop turn between them, so the file
  // already exists when the watch next runs.
  fs::create_directories(dir_ + "/a/b");
  write_file(target, "y");
  EXPECT_TRUE(wait_for(Y_FILE_WATCH_CREATED));
}

TEST_F(FileWatchTest, ReturningFalseEndsTheWatch) {
  std::string target = dir_ + "/f";
  int calls = 0;
  yuint id = y_file_watch_add_full(
      Y_PRIORITY_DEFAULT, target.c_str(),
      [](const char *, unsigned, ypointer data) {
        ++*static_cast<int *>(data);
        return false;
      },
      &calls, nullptr, nullptr);
  ASSERT_NE(id, 0u);
  write_file(target, "1");
  for (int i = 0; i < 100 && calls == 0; ++i) y_main_context_iteration(context_, true);
  // A source that was still attached would report this write and raise the count.
  write_file(target, "2");
  drain();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(y_main_context_find_source_by_id(context_, id), nullptr);
}

}  // namespace
