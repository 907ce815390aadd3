// yio-querymodules with real shared modules built by the test suite.
#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"

namespace fs = std::filesystem;

namespace {

// Copies the built module of the given kind into the directory under a name of the test's
// choosing, so one kind can pose as several files. Each name must be new in its directory, since
// copy_file throws when the target exists.
void add_module(const cli::TempDir &dir, const std::string &kind, const std::string &as) {
  fs::copy_file(std::string(TEST_MODULE_DIR) + "/lib" + kind + ".so", dir.file(as));
}

// Passes the directories to the tool in the given order and sets YLEM_TEST_MARKER for that run, so
// a marker module that gets loaded writes to the path the test checks afterwards.
cli::Result querymodules(const std::vector<std::string> &dirs, const std::string &marker = "") {
  std::vector<std::string> argv{cli::tool("yio-querymodules")};
  argv.insert(argv.end(), dirs.begin(), dirs.end());
  cli::Options options;
  options.env["YLEM_TEST_MARKER"] = marker;
  return cli::run(argv, options);
}

// Names in the order the directory lists them.
std::vector<std::string> listing(const std::string &path) {
  std::vector<std::string> names;
  // The result must stay unsorted, because the expected cache text is built in readdir order. The
  // entries . and .. are kept, which matters to callers that count names.
  DIR *d = opendir(path.c_str());
  while (dirent *e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  return names;
}

}  // namespace

TEST(QueryModules, NoArguments) {
  cli::Result r = querymodules({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "Usage: yio-querymodules <directory1> [<directory2> ...]\n"
            "Will update yiomodule.cache in the listed directories\n");
}

// An empty list and a NULL answer differ: libempty.so gets a line with nothing after the colon and
// space, while libnull.so and libnoquery.so get no line.
TEST(QueryModules, WritesOneLinePerAnsweringModuleInListingOrder) {
  cli::TempDir dir;
  add_module(dir, "two", "libtwo.so");
  add_module(dir, "empty", "libempty.so");
  add_module(dir, "null", "libnull.so");
  add_module(dir, "noquery", "libnoquery.so");
  add_module(dir, "two", "two.so");             // no "lib" prefix: not a candidate
  add_module(dir, "marker", "libmarker.so.1");  // versioned name: never loaded
  cli::write_file(dir.file("libbroken.so"), "not a shared object");
  std::string marker = dir.file("marker-loaded");

  cli::Result r = querymodules({dir.path()}, marker);
  EXPECT_EQ(r.status, 0);
  // Also covers libbroken.so: a file that cannot be loaded is passed over without a message.
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_FALSE(cli::file_exists(marker)) << "a lib*.so.1 file was loaded";

  std::string expected;
  // The directory is listed after the run, so the new cache is among the names; names that match
  // neither test add nothing.
  for (const std::string &name : listing(dir.path())) {
    if (name == "libtwo.so") expected += "libtwo.so: y-vfs,y-volume-monitor\n";
    if (name == "libempty.so") expected += "libempty.so: \n";
  }
  EXPECT_EQ(cli::read_file(dir.file("yiomodule.cache")), expected);
}

TEST(QueryModules, LoadingIsVisibleForValidNames) {
  // The control for the test above: the same module under a valid name loads.
  cli::TempDir dir;
  add_module(dir, "marker", "libmarker.so");
  std::string marker = dir.file("marker-loaded");
  EXPECT_EQ(querymodules({dir.path()}, marker).status, 0);
  EXPECT_TRUE(cli::file_exists(marker));
  EXPECT_EQ(cli::read_file(dir.file("yiomodule.cache")), "libmarker.so: y-marker\n");
}

// With no answering module the old cache is deleted, not left stale and not replaced by an empty
// file.
TEST(QueryModules, NoAnswerRemovesTheCache) {
  cli::TempDir dir;
  add_module(dir, "null", "libnull.so");
  cli::write_file(dir.file("yiomodule.cache"), "libold.so: stale\n");
  cli::Result r = querymodules({dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_FALSE(cli::file_exists(dir.file("yiomodule.cache")));
  // Nothing to remove: still silent.
  r = querymodules({dir.path()});
  EXPECT_EQ(r.out + r.err, "");
}

TEST(QueryModules, FailuresAreReportedAndTheRunGoesOn) {
  // The missing directory goes first on the command line, so the cache found in good proves that
  // the run went on after a failure. The directory stuck holds no module, which sends the tool
  // down the path that removes the cache.
  cli::TempDir missing_parent, good, blocked, stuck;
  std::string missing = missing_parent.file("absent");
  add_module(good, "two", "libtwo.so");
  add_module(blocked, "two", "libtwo.so");
  fs::create_directory(blocked.file("yiomodule.cache"));        // cannot be written over
  fs::create_directories(stuck.file("yiomodule.cache/inner"));  // cannot be removed

  cli::Result r = querymodules({missing, good.path(), blocked.path(), stuck.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 matches only at the start, so this must be the first message. The
  // system's error text after the colon is not compared.
  EXPECT_EQ(r.err.rfind("Unable to open directory " + missing + ": ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("Unable to create " + blocked.file("yiomodule.cache") + ": "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Unable to unlink " + stuck.file("yiomodule.cache") + ": "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(cli::read_file(good.file("yiomodule.cache")), "libtwo.so: y-vfs,y-volume-monitor\n");
}

TEST(QueryModules, OnlyRegularFilesAreLoaded) {
  // Opening a FIFO to load it would wait for a writer forever.
  cli::TempDir dir;
  add_module(dir, "two", "libtwo.so");
  ASSERT_EQ(mkfifo(dir.file("libfifo.so").c_str(), 0600), 0);
  fs::create_directory(dir.file("libdir.so"));
  cli::Options options;
  // Turns a hang on the FIFO into a failure after 20 seconds. The querymodules helper has no way
  // to set this, hence the direct call to cli::run.
  options.timeout_seconds = 20;
  cli::Result r = cli::run({cli::tool("yio-querymodules"), dir.path()}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(cli::read_file(dir.file("yiomodule.cache")), "libtwo.so: y-vfs,y-volume-monitor\n");
}

TEST(QueryModules, TheCacheIsReplacedNotRewritten) {
  // A second name of the old cache keeps the old content: the new cache was
  // written beside it and renamed over it, so a failed or killed run leaves
  // the old file whole.
  cli::TempDir dir;
  add_module(dir, "two", "libtwo.so");
  cli::write_file(dir.file("yiomodule.cache"), "libold.so: stale\n");
  // Both names refer to one inode, so writing into the existing cache would change old-cache too.
  fs::create_hard_link(dir.file("yiomodule.cache"), dir.file("old-cache"));
  EXPECT_EQ(querymodules({dir.path()}).status, 0);
  EXPECT_EQ(cli::read_file(dir.file("yiomodule.cache")), "libtwo.so: y-vfs,y-volume-monitor\n");
  EXPECT_EQ(cli::read_file(dir.file("old-cache")), "libold.so: stale\n");
  std::vector<std::string> names = listing(dir.path());
  // The five are ., .., libtwo.so, yiomodule.cache and old-cache.
  EXPECT_EQ(names.size(), 5u) << "a temporary file was left behind";
}

TEST(QueryModules, LostUsageOutputFails) {
  if (!cli::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The tool's path arrives as $0, so it needs no quoting inside the script, and exec makes the
  // status the tool's own.
  cli::Result r =
      cli::run({"/bin/sh", "-c", "exec \"$0\" > /dev/full", cli::tool("yio-querymodules")});
  EXPECT_EQ(r.status, 1);
  // Plain usage output also ends with status 1, so this message is what shows that the lost write
  // was noticed.
  EXPECT_EQ(r.err, "Failed to write to standard output: No space left on device\n");
}
