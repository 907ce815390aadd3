// ysettings under faults and damaged input: lost output, planted links and
// odd files where the settings live, damaged compiled schemas, a schema that
// contains itself, invalid UTF-8 and memory running out.
#include "settings-cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using settings_cli::World;

// Looked for as a part of standard error, so other text around it does not matter.
constexpr const char *kLost = "Failed to write to standard output";

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// Each search starts one byte after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string &text, const std::string &part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Runs argv with standard output on a full device; standard error is kept.
struct FullResult {
  // Stays -1 only if /dev/full could not be opened. No exit status or signal gives -1, so a caller
  // that expects 1 then fails.
  int status = -1;
  std::string err;
};

// Polls the child instead of blocking on it, so that `while_running` can act while the child lives
// and a child that hangs is killed after 30 seconds. The callback runs in this process between
// polls, and not even once if the child is gone by the first poll.
FullResult run_to_full_device(const std::vector<std::string> &argv, const World &world,
                              const std::function<void()> &while_running = {}) {
  // Every write to /dev/full fails with ENOSPC, as on a disk with no room left.
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) return {};
  // A file, unlike a pipe, needs nobody to drain it while the loop polls. O_TRUNC matters because
  // callers run several commands in one world, and each must see only its own messages.
  std::string err_file = world.file("stderr.txt");
  int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = cli::start_child(argv, world.options(), in, full, err);
  close(full);
  close(err);
  close(in);
  FullResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  // With WNOHANG, waitpid returns 0 as long as the child is still running.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends and also reaps the child. The status
      // then reads as 128 + 9 = 137.
      waitpid(pid, &status, 0);
      break;
    }
    if (while_running) while_running();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The shell's convention keeps a death by signal apart from an ordinary exit with 1, which is
  // what the tests expect.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.err = cli::read_file(err_file);
  return result;
}

TEST(YsettingsFaults, LostOutputIsAFailure) {
  World world;
  // All of these have something to print. A successful `set` prints nothing, so it would have no
  // output to lose and is not here.
  const std::vector<std::vector<std::string>> commands = {
      {"list-schemas"},
      {"list-relocatable-schemas"},
      {"list-keys", "t.app"},
      {"list-children", "t.app"},
      {"list-recursively"},
      {"list-recursively", "t.app"},
      {"range", "t.app", "color"},
      {"get", "t.app", "volume"},
      {"writable", "t.app", "volume"},
      {"--version"},
      {"help"},
      {"help", "set"},
  };
  for (const auto &args : commands) {
    FullResult r = run_to_full_device(world.argv(args), world);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_TRUE(contains(r.err, kLost)) << args[0] << ": " << r.err;
  }
}

TEST(YsettingsFaults, MonitorStopsAtItsFirstLostLine) {
  World world;
  int value = 0;
  FullResult r = run_to_full_device(world.argv({"monitor", "t.app", "count"}), world, [&] {
    // The values go 1, 0, 1, 0, so each set differs from the one before, and the first differs
    // from the default of 7. Setting repeatedly is needed because a change made before the monitor
    // is watching may go unreported.
    world.run({"set", "t.app", "count", std::to_string(++value % 2)});
  });
  // A monitor that carried on after a failed write would be killed at the deadline and give 137
  // instead.
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, kLost)) << r.err;
}

// Other users' traps and odd files where the settings and their lock live.
TEST(YsettingsFaults, SettingsFilesThatCannotBeStored) {
  struct Case {
    const char *name;
    // Runs once the settings directory exists and before the first command, so the trap is in
    // place when the tool first looks.
    std::function<void(const World &)> setup;
  } cases[] = {
      {"lock file links to a missing file",
       [](const World &w) {
         // The target does not exist, so an open with O_CREAT that followed the link would create
         // it. The check at the end of the loop would then find a file without the "keep" text.
         symlink(w.file("planted").c_str(), (w.settings_file() + ".lock").c_str());
       }},
      {"lock file links to an existing file",
       [](const World &w) {
         // The text shows whether anything truncated the target or wrote to it through the link.
         cli::write_file(w.file("planted"), "keep\n");
         symlink(w.file("planted").c_str(), (w.settings_file() + ".lock").c_str());
       }},
      {"lock file is a FIFO",
       [](const World &w) { mkfifo((w.settings_file() + ".lock").c_str(), 0600); }},
      {"settings file is a directory",
       [](const World &w) { mkdir(w.settings_file().c_str(), 0700); }},
      {"settings file is a FIFO", [](const World &w) { mkfifo(w.settings_file().c_str(), 0600); }},
      {"settings directory is a file",
       [](const World &w) {
         std::string dir = w.file("config/ylem");
         // The loop has already made the directory, and rmdir removes only an empty one. If there
         // is no settings.ini, the unlink fails without harm.
         unlink((dir + "/settings.ini").c_str());
         rmdir(dir.c_str());
         cli::write_file(dir, "not a directory\n");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    // mkdir makes one level at a time, so the parent comes first. Both must exist before a setup
    // can plant anything beside the settings file.
    mkdir(world.file("config").c_str(), 0700);
    mkdir(world.file("config/ylem").c_str(), 0700);
    c.setup(world);
    cli::Result writable = world.run({"writable", "t.app", "volume"});
    // "false" is an answer, not an error, so the command itself succeeds.
    EXPECT_EQ(writable.status, 0);
    EXPECT_EQ(writable.out, "false\n");
    cli::Result set = world.run({"set", "t.app", "volume", "5"});
    EXPECT_EQ(set.status, 1);
    EXPECT_TRUE(contains(set.err, "The key is not writable\n")) << set.err;
    cli::Result reset = world.run({"reset", "t.app", "volume"});
    EXPECT_EQ(reset.status, 1);
    EXPECT_TRUE(contains(reset.err, "The key could not be reset\n")) << reset.err;
    cli::Result reset_all = world.run({"reset-recursively", "t.app"});
    EXPECT_EQ(reset_all.status, 1);
    EXPECT_TRUE(contains(reset_all.err, "Not every key could be reset\n")) << reset_all.err;
    // Whatever stands in the way of the settings, reading still works and gives the default from
    // the schema.
    cli::Result get = world.run({"get", "t.app", "volume"});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.out, "50\n");
    // Nothing was made where a planted link points.
    if (!cli::file_exists(world.file("planted"))) continue;
    // Reached only where `planted` exists. A file made through the dangling link would not hold
    // this text.
    EXPECT_EQ(cli::read_file(world.file("planted")), "keep\n");
  }
  // The dangling link once more, now for the reason given in the message. The loop cannot check
  // that wording, as its cases fail for different reasons.
  World world;
  mkdir(world.file("config").c_str(), 0700);
  mkdir(world.file("config/ylem").c_str(), 0700);
  symlink(world.file("planted").c_str(), world.file("config/ylem/settings.ini.lock").c_str());
  cli::Result set = world.run({"set", "t.app", "volume", "5"});
  EXPECT_TRUE(contains(set.err, "it is a symbolic link")) << set.err;
  EXPECT_FALSE(cli::file_exists(world.file("planted")));
}

TEST(YsettingsFaults, ReadOnlySettingsDirectory) {
  // Root may write into any directory: it runs the tool as a spare user.
  World world;
  mkdir(world.file("config").c_str(), 0555);
  auto run = [&](const std::vector<std::string> &args) { return world.run_as_spare_user(args); };
  cli::Result writable = run({"writable", "t.app", "volume"});
  if (writable.status < 0) GTEST_SKIP() << "root, and no setpriv to drop it";
  EXPECT_EQ(writable.out, "false\n");
  cli::Result set = run({"set", "t.app", "volume", "5"});
  EXPECT_EQ(set.status, 1);
  EXPECT_TRUE(contains(set.err, "The key is not writable\n")) << set.err;
  cli::Result reset = run({"reset", "t.app", "volume"});
  EXPECT_EQ(reset.status, 1);
  EXPECT_TRUE(contains(reset.err, "The key could not be reset\n")) << reset.err;
  EXPECT_EQ(run({"reset-recursively", "t.app"}).status, 1);
  chmod(world.file("config").c_str(), 0700);
}

// A store that is there but cannot be read (a directory the user may not
// search, a file it may not read) is an error, never the defaults: what is
// stored may differ from them.
TEST(YsettingsFaults, UnreadableStoreIsAnError) {
  struct Case {
    const char *what;
    std::string blocked;  // made mode 0 after the value was stored
  };
  World probe;
  if (probe.run_as_spare_user({"--version"}).status < 0)
    GTEST_SKIP() << "root, and no setpriv to drop it";
  for (const Case &c :
       {Case{"directory", "config/ylem"}, Case{"file", "config/ylem/settings.ini"}}) {
    SCOPED_TRACE(c.what);
    World world;
    // The settings directory belongs to the user running the tool.
    for (const char *dir : {"config", "config/ylem"}) {
      ASSERT_EQ(mkdir(world.file(dir).c_str(), 0700), 0);
      ASSERT_TRUE(geteuid() != 0 || chown(world.file(dir).c_str(), 65534, 65534) == 0);
    }
    ASSERT_EQ(world.run_as_spare_user({"set", "t.app", "volume", "20"}).status, 0);
    ASSERT_EQ(chmod(world.file(c.blocked).c_str(), 0), 0);
    for (const std::vector<std::string> &args : {std::vector<std::string>{"get", "t.app", "volume"},
                                                 {"list-recursively", "t.app"},
                                                 {"list-recursively"},
                                                 {"monitor", "t.app"}}) {
      cli::Result r = world.run_as_spare_user(args);
      EXPECT_EQ(r.status, 1) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_EQ(r.err, "Failed to open file '" + world.settings_file() + "': Permission denied\n")
          << args[0];
    }
    chmod(world.file(c.blocked).c_str(), 0700);
  }
}

// Bytes of the compiled file changed in place: the compiler refuses such
// paths, a damaged or hostile file need not.
std::string patched_world_schemas() {
  // All three paths are valid here, because the compiler has to accept the file before it can be
  // damaged.
  return R"(
    <schema id='t.parent' path='/t/parent/'>
      <key name='k' type='i'><default>1</default></key>
      <child name='bad' schema='t.bad'/>
      <child name='rel' schema='t.rel'/>
    </schema>
    <schema id='t.bad' path='/xy/'><key name='k' type='i'><default>2</default></key></schema>
    <schema id='t.rel' path='/org/rel/'><key name='k' type='i'><default>3</default></key></schema>
  )";
}

// `to` must be as long as `from`: a change of length would shift what follows, and the positions
// stored in the compiled file would no longer fit. Only the first match is replaced. A failed
// ASSERT leaves just this function, so the calling test goes on, but is marked as failed.
void patch(const std::string &file, const std::string &from, const std::string &to) {
  std::string data = cli::read_file(file);
  std::size_t at = data.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  data.replace(at, from.size(), to);
  cli::write_file(file, data);
}

TEST(YsettingsFaults, DamagedSchemasAreNotInstalled) {
  World world(patched_world_schemas());
  std::string compiled = world.schemadir() + "/yschemas.compiled";
  // The path of t.bad loses its final slash and that of t.rel, in the next line, its first one.
  // Both keep their length, 4 and 9 bytes.
  patch(compiled, "/xy/", "/xy ");
  patch(compiled, "/org/rel/", "norg/rel/");
  // Damaged schemas drop out of every listing, also as children, and naming one is the same as
  // naming a schema that was never there. t.parent and its key go on working beside them.
  struct Case {
    std::vector<std::string> args;
    int status;
    // An empty `err` is found in any text, so those cases allow the warnings about ignored
    // schemas.
    std::string out, err;  // err: a part of standard error
  } cases[] = {
      {{"list-schemas"}, 0, "t.parent\n", ""},
      {{"list-relocatable-schemas"}, 0, "", ""},
      {{"list-children", "t.parent"}, 0, "", ""},
      {{"list-recursively"}, 0, "t.parent k 1\n", ""},
      {{"list-recursively", "t.parent"}, 0, "t.parent k 1\n", ""},
      {{"reset-recursively", "t.parent"}, 0, "", ""},
      {{"get", "t.bad", "k"}, 1, "", "No such schema 't.bad'\n"},
      {{"list-keys", "t.rel"}, 1, "", "No such schema 't.rel'\n"},
      {{"writable", "t.bad", "k"}, 1, "", "No such schema 't.bad'\n"},
      {{"set", "t.rel", "k", "4"}, 1, "", "No such schema 't.rel'\n"},
  };
  for (const Case &c : cases) {
    cli::Result r = world.run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_TRUE(contains(r.err, c.err)) << r.err;
    EXPECT_FALSE(contains(r.err, "CRITICAL")) << r.err;
    // One warning for each damaged schema the command came across.
    EXPECT_LE(count(r.err, "ignoring schema 't.bad'"), 1u) << r.err;
    EXPECT_LE(count(r.err, "ignoring schema 't.rel'"), 1u) << r.err;
  }
}

// A copy whose table cannot be read whole (an item past the end of the file,
// a key that no longer matches its hash) would read as a schema without a
// path or keys: it counts as not installed, and the next directory's copy
// is used.
TEST(YsettingsFaults, DamagedCopyGivesWayToTheNextDirectory) {
  const std::string schema = "<schema id='t.app' path='/t/app/'><key name='k' type='i'><default>";
  World first(schema + "1</default></key></schema>"), second(schema + "2</default></key></schema>");
  std::string compiled = first.schemadir() + "/yschemas.compiled";
  const std::string good = cli::read_file(compiled);
  // The values follow the keys: cut after ".path", the schema's values lie
  // past the end while the table itself is still inside.
  std::size_t path_key = good.find(".path");
  ASSERT_NE(path_key, std::string::npos);
  std::string renamed = good;
  renamed[path_key + 4] = 'X';  // ".patX": the item's hash no longer fits its key
  struct Case {
    std::string data;
    bool warned;  // a table that cannot be opened at all is passed over silently
  } cases[] = {{renamed, true}, {good.substr(0, path_key + 8), false}};
  for (const Case &c : cases) {
    cli::write_file(compiled, c.data);
    first.options().env["YSETTINGS_SCHEMA_DIR"] = first.schemadir() + ":" + second.schemadir();
    cli::Result r = first.run_plain({"get", "t.app", "k"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2\n");
    EXPECT_EQ(contains(r.err, "ignoring schema 't.app'"), c.warned) << r.err;
  }
}

TEST(YsettingsFaults, SchemaContainingItselfIsListedOnce) {
  // Two kinds of loop. t.loop has no path, so each nested copy gets a new one, /top/a/,
  // /top/a/again/ and so on, and remembering visited paths alone would never end it. t.fixed
  // contains itself at one and the same path.
  World world(R"(
    <schema id='t.loop'>
      <key name='k' type='i'><default>2</default></key>
      <child name='again' schema='t.loop'/>
      <child name='fixed' schema='t.fixed'/>
    </schema>
    <schema id='t.fixed' path='/t/fixed/'>
      <key name='on' type='b'><default>false</default></key>
      <child name='twice' schema='t.fixed'/>
    </schema>
    <schema id='t.top' path='/top/'>
      <key name='k' type='i'><default>1</default></key>
      <child name='a' schema='t.loop'/>
    </schema>
  )");
  // Bounds the run, so that an endless descent fails the test instead of hanging it.
  world.options().timeout_seconds = 20;
  cli::Result r = world.run({"list-recursively", "t.top"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "t.top k 1\nt.loop k 2\nt.fixed on false\n");
  cli::Result all = world.run({"list-recursively"});
  EXPECT_EQ(all.status, 0) << all.err;
  // Once means once below each starting schema: t.fixed appears on its own and again under t.top.
  // t.loop starts no listing of its own because it has no path.
  EXPECT_EQ(all.out, "t.fixed on false\nt.top k 1\nt.loop k 2\nt.fixed on false\n");
}

TEST(YsettingsFaults, InvalidUtf8IsAParseError) {
  World world;
  struct Case {
    const char *key, *value;
  } cases[] = {
      {"name", "\xff\xfe"},  {"name", "'\xff'"}, {"name", "ab\xc3"},
      {"files", "['\xff']"}, {"mode", "\xff"},
  };
  for (const Case &c : cases) {
    cli::Result r = world.run({"set", "t.app", c.key, c.value});
    EXPECT_EQ(r.status, 1) << c.key;
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(contains(r.err, "CRITICAL")) << r.err;
    EXPECT_FALSE(contains(r.err, "(null)")) << r.err;
  }
  EXPECT_FALSE(cli::file_exists(world.settings_file()));
}

TEST(YsettingsFaults, OutOfMemoryIsAMessageAndStatusOne) {
  if (!cli::kAddressSpaceCanBeLimited)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  World world;
  // One value of 11 MB: reading it takes several copies of it.
  cli::write_file(world.settings_file(), "[/t/app/]\nname='" + std::string(11 << 20, 'x') + "'\n");
  std::string command = "ulimit -v 65536 && exec";
  for (const std::string &word : world.argv({"get", "t.app", "name"})) command += " '" + word + "'";
  cli::Result r = cli::run({"/bin/sh", "-c", command}, world.options());
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << "\n" << r.err.substr(0, 500);
  if (r.status == 1) {
    EXPECT_TRUE(contains(r.err, "ysettings: Out of memory\n")) << r.err;
  } else {
    EXPECT_EQ(r.out.size(), (11u << 20) + 3);
  }
}

}  // namespace
