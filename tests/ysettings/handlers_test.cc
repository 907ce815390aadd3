// The command handlers on compiled schemas: listings, ranges, reading,
// writing, resetting, locks and what stored values read as.
#include "settings-cli.h"

#include <gtest/gtest.h>

namespace {

using settings_cli::World;

// Both streams are compared in full, so with the default `err` even a stray warning from a
// successful command fails the test. `args` must not be empty, since its first word labels each
// failure.
void expect_run(const World &world, const std::vector<std::string> &args, int status,
                const std::string &out, const std::string &err = "") {
  cli::Result r = world.run(args);
  EXPECT_EQ(r.status, status) << args[0] << " " << (args.size() > 1 ? args[1] : "");
  EXPECT_EQ(r.out, out) << args[0];
  EXPECT_EQ(r.err, err) << args[0];
}

TEST(YsettingsHandlers, Listings) {
  World world;
  expect_run(world, {"list-schemas"}, 0, "t.app\nt.big\nt.fixed\n");
  // These two have no path in the schema file, which is what sets them apart from the three above.
  expect_run(world, {"list-relocatable-schemas"}, 0, "t.inner\nt.win\n");
  // Sorted by name, not in the order of the schema file, where volume comes first.
  expect_run(world, {"list-keys", "t.app"}, 0,
             "color\ncount\nfiles\ngreeting\nmode\nname\nratio\nstyle\nvolume\n");
  // Inherited keys are listed with the schema's own.
  expect_run(world, {"list-keys", "t.big"}, 0, "extra\nwidth\n");
  // A child without a path of its own is placed below its parent: /t/app/ and the name a give
  // /t/app/a/. t.fixed has a path, so none is shown. The first column is as wide as the longest
  // name, here the 6 letters of "longer", plus three spaces.
  expect_run(world, {"list-children", "t.app"}, 0,
             "a        t.win:/t/app/a/\n"
             "longer   t.fixed\n");
  // The path given after the colon is the base for the child: /w/ and inner give /w/inner/.
  expect_run(world, {"list-children", "t.win:/w/"}, 0, "inner   t.inner:/w/inner/\n");
  expect_run(world, {"list-children", "t.fixed"}, 0, "");
  expect_run(world, {"list-recursively", "t.win:/w/"}, 0,
             "t.win width 800\n"
             "t.inner depth 1\n");
  // Own keys come first, then each child with everything below it, so t.inner under a is printed
  // before the next child, t.fixed. Values carry a type where the text alone would not show it:
  // uint32 7, and @as [] for an empty array.
  expect_run(world, {"list-recursively", "t.app"}, 0,
             "t.app color 'red'\n"
             "t.app count uint32 7\n"
             "t.app files @as []\n"
             "t.app greeting 'Hello'\n"
             "t.app mode 'auto'\n"
             "t.app name 'plain'\n"
             "t.app ratio 1.0\n"
             "t.app style ['bold']\n"
             "t.app volume 50\n"
             "t.win width 800\n"
             "t.inner depth 1\n"
             "t.fixed on false\n");
  // Without SCHEMA: every non-relocatable schema, opened through the tool's
  // own source (these exist only in the --schemadir directory).
  cli::Result all = world.run({"list-recursively"});
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.out.find("t.app volume 50\nt.win width 800\n"), std::string::npos) << all.out;
  // t.big extends t.win and so inherits its child as well as its key, which is why t.inner follows
  // directly. The width is the overriding 1600, not 800.
  EXPECT_NE(all.out.find("t.big extra true\nt.big width 1600\nt.inner depth 1\n"),
            std::string::npos)
      << all.out;
  EXPECT_NE(all.out.find("t.fixed on false\n"), std::string::npos);
}

// What is printed depends on the limit, not only on the type: mode is a plain string but has
// choices, so it is shown as an enum. Aliases such as verde and none are left out. A key without
// any limit gets its type string.
TEST(YsettingsHandlers, Ranges) {
  World world;
  struct Case {
    const char *key, *out;
  } cases[] = {
      {"volume", "range i 0 100\n"},
      {"ratio", "range d 0.5 2.0\n"},
      {"color", "enum\n'red'\n'green'\n'blue'\n"},
      {"style", "flags\n'bold'\n'italic'\n"},
      {"mode", "enum\n'auto'\n'off'\n"},
      {"name", "type s\n"},
      {"files", "type as\n"},
      {"count", "type u\n"},
  };
  for (const Case &c : cases) expect_run(world, {"range", "t.app", c.key}, 0, c.out);
}

TEST(YsettingsHandlers, SetGetReset) {
  World world;
  // What else the file holds, comments included, survives every write.
  cli::write_file(world.settings_file(), "# kept by hand\n[/other/]\nx=1\n");
  const std::string kRange = "The provided value is outside of the valid range\n";
  struct Case {
    const char *key, *word;
    int status;
    const char *err;  // null: any parse error context
    const char *after;
  } cases[] = {
      {"volume", "30", 0, "", "30\n"},
      {"volume", "101", 1, kRange.c_str(), "30\n"},
      {"volume", "-1", 1, kRange.c_str(), "30\n"},
      {"volume", "loud", 1, nullptr, "30\n"},
      {"ratio", "1.5", 0, "", "1.5\n"},
      {"ratio", "2.5", 1, kRange.c_str(), "1.5\n"},
      {"ratio", "nan", 1, kRange.c_str(), "1.5\n"},
      {"name", "hello", 0, "", "'hello'\n"},  // a bare word is the string itself
      {"name", "two words", 0, "", "'two words'\n"},
      {"name", "'quoted'", 0, "", "'quoted'\n"},
      {"name", "'unterminated", 1, nullptr, "'quoted'\n"},  // no retry after a quote
      {"count", "12", 0, "", "uint32 12\n"},
      {"count", "x", 1, nullptr, "uint32 12\n"},
      {"color", "'blue'", 0, "", "'blue'\n"},
      {"color", "'purple'", 1, kRange.c_str(), "'blue'\n"},
      {"mode", "off", 0, "", "'off'\n"},
      {"mode", "manual", 1, kRange.c_str(), "'off'\n"},
      {"style", "['italic', 'bold']", 0, "", "['italic', 'bold']\n"},
      {"style", "['wide']", 1, kRange.c_str(), "['italic', 'bold']\n"},
      {"files", "['/a', '/b']", 0, "", "['/a', '/b']\n"},
      {"files", "[]", 0, "", "@as []\n"},
  };
  for (const Case &c : cases) {
    cli::Result r = world.run({"set", "t.app", c.key, c.word});
    EXPECT_EQ(r.status, c.status) << c.key << " " << c.word;
    EXPECT_EQ(r.out, "");
    if (c.err)
      EXPECT_EQ(r.err, c.err) << c.key << " " << c.word;
    else
      EXPECT_NE(r.err.find(c.word), std::string::npos) << r.err;  // the context shows the text
    expect_run(world, {"get", "t.app", c.key}, 0, c.after);
  }
  std::string stored = cli::read_file(world.settings_file());
  EXPECT_NE(stored.find("[/t/app/]\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("volume=30\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("# kept by hand\n[/other/]\nx=1\n"), std::string::npos) << stored;

  expect_run(world, {"reset", "t.app", "volume"}, 0, "");
  expect_run(world, {"get", "t.app", "volume"}, 0, "50\n");
  EXPECT_EQ(cli::read_file(world.settings_file()).find("volume="), std::string::npos);

  // Relocatable schemas are stored at the path given.
  expect_run(world, {"set", "t.win:/w/", "width", "5"}, 0, "");
  expect_run(world, {"get", "t.win:/w/", "width"}, 0, "5\n");
  expect_run(world, {"get", "t.win:/v/", "width"}, 0, "800\n");
  // An override of an inherited key is the default of the extending schema.
  expect_run(world, {"get", "t.big", "width"}, 0, "1600\n");
}

TEST(YsettingsHandlers, ResetRecursivelyStopsAtChildren) {
  World world;
  // Values at three depths: t.app itself, its children a and t.fixed, and the grandchild inner
  // below a. t.fixed lives at /t/fixed/, outside /t/app/, so a reset that went by path prefix
  // alone would miss it.
  expect_run(world, {"set", "t.app", "volume", "9"}, 0, "");
  expect_run(world, {"set", "t.win:/t/app/a/", "width", "9"}, 0, "");
  expect_run(world, {"set", "t.inner:/t/app/a/inner/", "depth", "9"}, 0, "");
  expect_run(world, {"set", "t.fixed", "on", "true"}, 0, "");
  expect_run(world, {"reset-recursively", "t.app"}, 0, "");
  expect_run(world, {"get", "t.app", "volume"}, 0, "50\n");
  expect_run(world, {"get", "t.win:/t/app/a/", "width"}, 0, "800\n");
  expect_run(world, {"get", "t.fixed", "on"}, 0, "false\n");
  // The grandchild is left alone.
  expect_run(world, {"get", "t.inner:/t/app/a/inner/", "depth"}, 0, "9\n");
}

TEST(YsettingsHandlers, LockedKeysAreNotWritable) {
  World world;
  // There is no locks file yet, and then nothing is locked.
  expect_run(world, {"writable", "t.app", "volume"}, 0, "true\n");
  // An entry is the schema's path followed by the key: /t/app/ and volume give /t/app/volume. The
  // lines also cover a comment of its own, blanks around an entry and a comment behind one.
  cli::write_file(world.locks_file(),
                  "# locked by the administrator\n  /t/app/volume  \n"
                  "/t/app/name # trailing comment\n");
  expect_run(world, {"writable", "t.app", "volume"}, 0, "false\n");
  expect_run(world, {"writable", "t.app", "name"}, 0, "false\n");
  expect_run(world, {"writable", "t.app", "count"}, 0, "true\n");
  expect_run(world, {"set", "t.app", "volume", "3"}, 1, "", "The key is not writable\n");
  // Still the default, so the refused set stored nothing.
  expect_run(world, {"get", "t.app", "volume"}, 0, "50\n");
  // A path the settings file cannot hold is not writable either.
  expect_run(world, {"writable", "t.win:/a]b/", "width"}, 0, "false\n");
  // The path becomes the group name between square brackets, where a bracket of its own would
  // break the header. A space, as in the next case, does no harm.
  expect_run(world, {"set", "t.win:/a[b/", "width", "3"}, 1, "", "The key is not writable\n");
  expect_run(world, {"set", "t.win:/a b/", "width", "3"}, 0, "");
  expect_run(world, {"get", "t.win:/a b/", "width"}, 0, "3\n");
  // The range is checked before writability.
  expect_run(world, {"set", "t.app", "volume", "300"}, 1, "",
             "The provided value is outside of the valid range\n");
}

TEST(YsettingsHandlers, StoredValuesThatNoLongerFitReadAsDefault) {
  World world;
  // Written directly, since `set` would refuse most of these values.
  cli::write_file(world.settings_file(),
                  "[/t/app/]\n"
                  "volume=500\n"           // outside the range
                  "count='seven'\n"        // another type
                  "ratio=[1.0\n"           // not a value at all
                  "color='purple'\n"       // not a nick
                  "style=['bold', 'x']\n"  // not a flag
                  "mode='none'\n"          // an alias: read as its target
                  "name='kept'\n");
  struct Case {
    const char *key, *out;
  } cases[] = {{"volume", "50\n"},   {"count", "uint32 7\n"}, {"ratio", "1.0\n"},
               {"color", "'red'\n"}, {"style", "['bold']\n"}, {"mode", "'off'\n"},
               {"name", "'kept'\n"}};
  // Each key is judged alone: name keeps its stored value although its neighbours are bad. mode
  // gives 'off', not its default 'auto', which shows that the alias was followed.
  for (const Case &c : cases) expect_run(world, {"get", "t.app", c.key}, 0, c.out);

  // Replaces the whole file. The default of color is 'red', so 'green' can only come from the
  // alias.
  cli::write_file(world.settings_file(), "[/t/app/]\ncolor='verde'\n");
  expect_run(world, {"get", "t.app", "color"}, 0, "'green'\n");
}

// A file that does not parse reads as the defaults, and a set fails with a
// message and leaves it as it was: rewriting it with only the new key would
// lose every other value it holds.
TEST(YsettingsHandlers, DamagedSettingsFileIsLeftAsItWas) {
  World world;
  const std::string damaged = "[/t/app/]\nname='kept'\nthis is [not a key file\n";
  cli::write_file(world.settings_file(), damaged);
  cli::Result get = world.run({"get", "t.app", "volume"});
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "50\n");

  cli::Result set = world.run({"set", "t.app", "volume", "20"});
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.err.find("could not be parsed"), std::string::npos) << set.err;
  EXPECT_EQ(cli::read_file(world.settings_file()), damaged);
  EXPECT_FALSE(cli::file_exists(world.settings_file() + ".damaged"));
}

// What editors leave in a sound file (a byte-order mark, a comment in
// Latin-1) is no damage: a set keeps every other value and the comment.
TEST(YsettingsHandlers, HarmlessDefectsKeepEveryValue) {
  for (const std::string &head : {std::string("\xEF\xBB\xBF"), std::string("# caf\xe9\n")}) {
    World world;
    cli::write_file(world.settings_file(), head + "[/t/app/]\nname='kept'\n");
    expect_run(world, {"set", "t.app", "volume", "20"}, 0, "");
    expect_run(world, {"get", "t.app", "name"}, 0, "'kept'\n");
    expect_run(world, {"get", "t.app", "volume"}, 0, "20\n");
    if (head[0] == '#') {
      EXPECT_EQ(cli::read_file(world.settings_file()).find(head), 0u);
    }
  }
}

TEST(YsettingsHandlers, MemoryBackendKeepsNothing) {
  World world;
  // Set after the constructor, which leaves this variable without a value.
  world.options().env["YSETTINGS_BACKEND"] = std::string("memory");
  expect_run(world, {"set", "t.app", "volume", "20"}, 0, "");
  // Each command is a process of its own, so the value ended with the `set`, even though that
  // reported success.
  expect_run(world, {"get", "t.app", "volume"}, 0, "50\n");
  EXPECT_FALSE(cli::file_exists(world.settings_file()));
}

TEST(YsettingsHandlers, LocalisedDefaultWithoutTranslation) {
  World world;
  // In the C locale the compiled default itself is used.
  expect_run(world, {"get", "t.app", "greeting"}, 0, "'Hello'\n");
  // LANGUAGE is ignored in the C locale, so both variables change here. With no German translation
  // to be found, the lookup gives back the compiled text.
  world.options().env["LC_ALL"] = std::string("C.UTF-8");
  world.options().env["LANGUAGE"] = std::string("de");
  expect_run(world, {"get", "t.app", "greeting"}, 0, "'Hello'\n");
}

}  // namespace
