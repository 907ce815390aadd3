// Dispatch, help texts and the checks of the SCHEMA[:PATH], KEY and VALUE
// words, through the real tool.
#include "settings-cli.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using settings_cli::World;

// Like the text of the other tool, this ends in a blank line; `help` prints it unchanged, and the
// error cases add one newline. Being a std::string, it can be joined to literals with +.
const std::string kUsage =
    "Usage:\n"
    "  ysettings --version\n"
    "  ysettings [--schemadir SCHEMADIR] COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  help                      Show this information\n"
    "  list-schemas              List installed schemas\n"
    "  list-relocatable-schemas  List relocatable schemas\n"
    "  list-keys                 List keys in a schema\n"
    "  list-children             List children of a schema\n"
    "  list-recursively          List keys and values, recursively\n"
    "  range                     Queries the range of a key\n"
    "  get                       Get the value of a key\n"
    "  set                       Set the value of a key\n"
    "  reset                     Reset the value of a key\n"
    "  reset-recursively         Reset all values in a given schema\n"
    "  writable                  Check if a key is writable\n"
    "  monitor                   Watch for changes\n"
    "\n"
    "Use 'ysettings help COMMAND' to get detailed help.\n\n";

// These lines appear in the help of every command tested here, even `help --version`, which takes
// no further words.
const std::string kArgs = "Arguments:\n  SCHEMADIR A directory to search for additional schemas\n";
const std::string kSchemaArgs =
    "  SCHEMA    The name of the schema\n  PATH      The path, for relocatable schemas\n";

// Builds the complete help of one command. The usage is taken literally, so a command without
// arguments keeps a space at its end, as in "--version ". A description that itself ends in a
// newline, as for monitor, is followed by two blank lines instead of one before "Arguments:".
std::string command_help(const std::string &usage, const std::string &description,
                         const std::string &args) {
  return "Usage:\n  ysettings [--schemadir SCHEMADIR] " + usage + "\n\n" + description + "\n\n" +
         kArgs + args + "\n";
}

TEST(YsettingsCommands, HelpTexts) {
  World world;
  // Requested help goes to standard output with status 0. The same text caused by a wrong word
  // count goes to standard error with status 1 and one more newline. An unknown word gives the
  // same message whether it stands as the command or after `help`.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"help"}, 0, kUsage, ""},
      {{"help", "set"},
       0,
       command_help("set SCHEMA[:PATH] KEY VALUE", "Set the value of KEY to VALUE",
                    kSchemaArgs + "  KEY       The key within the schema\n"
                                  "  VALUE     The value to set\n"),
       ""},
      {{"help", "--version"},
       0,
       command_help("--version ", "Print version information and exit", ""),
       ""},
      {{"help", "help"},
       0,
       command_help("help [COMMAND]", "Print help",
                    "  COMMAND   The (optional) command to explain\n"),
       ""},
      {{"help", "monitor"},
       0,
       command_help("monitor SCHEMA[:PATH] [KEY]",
                    "Monitor KEY for changes.\nIf no KEY is specified, monitor all keys in "
                    "SCHEMA.\nUse ^C to stop monitoring.\n",
                    kSchemaArgs + "  KEY       The (optional) key within the schema\n"),
       ""},
      {{"help", "list-recursively"},
       0,
       command_help("list-recursively [SCHEMA[:PATH]]",
                    "List keys and values, recursively\nIf no SCHEMA is given, list all keys\n",
                    kSchemaArgs),
       ""},
      {{"help", "bogus"}, 1, "", "Unknown command bogus\n\n" + kUsage + "\n"},
      {{"bogus"}, 1, "", "Unknown command bogus\n\n" + kUsage + "\n"},
      {{"get", "t.app"},
       1,
       "",
       command_help("get SCHEMA[:PATH] KEY", "Get the value of KEY",
                    kSchemaArgs + "  KEY       The key within the schema\n") +
           "\n"},
      // The word count is checked before the schema is looked up.
      {{"get", "nope"},
       1,
       "",
       command_help("get SCHEMA[:PATH] KEY", "Get the value of KEY",
                    kSchemaArgs + "  KEY       The key within the schema\n") +
           "\n"},
      {{"--version", "extra"},
       1,
       "",
       command_help("--version ", "Print version information and exit", "") + "\n"},
  };
  for (const Case &c : cases) {
    cli::Result r = world.run_plain(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }

  // Run apart from the table because the loop labels its checks with `args[0]`, which an empty
  // list does not have.
  cli::Result none = world.run_plain({});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, kUsage + "\n");

  // Two words: --schemadir is not an option but the command word.
  cli::Result lone = world.run_plain({"--schemadir", world.schemadir()});
  EXPECT_EQ(lone.status, 1);
  EXPECT_EQ(lone.err, "Unknown command --schemadir\n\n" + kUsage + "\n");
}

TEST(YsettingsCommands, Version) {
  World world;
  cli::Result r = world.run_plain({"--version"});
  EXPECT_EQ(r.status, 0);
  // MAJOR.MINOR.MICRO and a line end.
  int major = -1, minor = -1, micro = -1, used = 0;
  // %n stores how many characters were consumed and does not count as a conversion, so a full
  // match returns 3.
  EXPECT_EQ(std::sscanf(r.out.c_str(), "%d.%d.%d\n%n", &major, &minor, &micro, &used), 3);
  // Anything printed after the version makes the output longer than what was consumed. If matching
  // stops early, `used` keeps its 0 and differs from the length of whatever was printed.
  EXPECT_EQ(static_cast<std::size_t>(used), r.out.size()) << r.out;
  EXPECT_GE(major, 0);
}

TEST(YsettingsCommands, ArgumentChecks) {
  World world;
  // The schema name ends at the first colon, so in "t.win:/a:b/" the path is /a:b/ and its own
  // colon is allowed. No colon means that no path was given, while a colon with nothing behind it
  // is an empty path; the two have different errors. A valid path under which nothing was stored
  // yields the default, 800.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"get", "", "volume"}, 1, "", "Empty schema name given\n"},
      {{"get", "nope", "volume"}, 1, "", "No such schema 'nope'\n"},
      {{"get", "nope:/a/", "volume"}, 1, "", "No such schema 'nope'\n"},
      // The relocation check comes before any path check.
      {{"get", "t.app:/some//path", "volume"},
       1,
       "",
       "Schema 't.app' is not relocatable (path must not be specified)\n"},
      {{"get", "t.win", "width"},
       1,
       "",
       "Schema 't.win' is relocatable (path must be specified)\n"},
      {{"get", "t.win:", "width"}, 1, "", "Empty path given.\n"},
      {{"get", "t.win:abc/", "width"}, 1, "", "Path must begin with a slash (/)\n"},
      {{"get", "t.win:/abc", "width"}, 1, "", "Path must end with a slash (/)\n"},
      {{"get", "t.win:/a//b/", "width"},
       1,
       "",
       "Path must not contain two adjacent slashes (//)\n"},
      {{"get", "t.win:/a:b/", "width"}, 0, "800\n", ""},
      {{"get", "t.app", "nokey"}, 1, "", "No such key 'nokey'\n"},
      {{"range", "t.app", "nokey"}, 1, "", "No such key 'nokey'\n"},
      {{"writable", "t.app", "nokey"}, 1, "", "No such key 'nokey'\n"},
      // The key is checked before the value is parsed.
      {{"set", "t.app", "nokey", "'unterminated"}, 1, "", "No such key 'nokey'\n"},
      // Child names are not keys.
      {{"get", "t.app", "a"}, 1, "", "No such key 'a'\n"},
      {{"list-keys", "t.fixed"}, 0, "on\n", ""},
  };
  for (const Case &c : cases) {
    cli::Result r = world.run(c.args);
    // The second word serves as the label, so a case added here needs at least two words.
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
  }
}

TEST(YsettingsCommands, SchemaDirectories) {
  World world;
  // The directory is loaded before the command word is looked at.
  for (const char *command : {"list-schemas", "bogus", "help"}) {
    // An ordinary command, an unknown one and `help` must all fail alike, with the directory's
    // error and nothing on standard output.
    cli::Result missing = world.run_plain({"--schemadir", world.schemadir() + "/nope", command});
    EXPECT_EQ(missing.status, 1) << command;
    std::string head = "Could not load schemas from " + world.schemadir() + "/nope: ";
    // Only the start of the message is compared, up to the colon; the reason that follows is left
    // open. substr also copes with a message shorter than `head`.
    EXPECT_EQ(missing.err.substr(0, head.size()), head) << missing.err;
    EXPECT_EQ(missing.out, "") << command;
  }

  // The default source: YSETTINGS_SCHEMA_DIR, then the XDG data directories.
  World other(
      "<schema id='o.only' path='/o/'><key name='k' type='i'><default>3</default></key>"
      "</schema>");
  // A copy, so the variable set next applies to the runs given `options` and not to the later ones
  // made through `world`.
  cli::Options options = world.options();
  options.env["YSETTINGS_SCHEMA_DIR"] = world.schemadir();
  cli::Result r = cli::run({cli::tool("ysettings"), "get", "t.app", "volume"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "50\n");
  // --schemadir falls back to the default source.
  r = cli::run({cli::tool("ysettings"), "--schemadir", other.schemadir(), "list-schemas"}, options);
  // The schemas of both places are merged into one list sorted by name: o.only from the directory
  // given, the rest from the environment's. t.win is relocatable and so does not appear in this
  // listing.
  EXPECT_EQ(r.out, "o.only\nt.app\nt.big\nt.fixed\n");

  // Installs the other world's compiled schemas below XDG_DATA_HOME, where the default source
  // looks for them. at() and value() throw if the variable is missing or unset, so the file cannot
  // end up under a wrong path.
  cli::write_file(
      world.options().env.at("XDG_DATA_HOME").value() + "/ylem-2.0/schemas/yschemas.compiled",
      cli::read_file(other.schemadir() + "/yschemas.compiled"));
  r = world.run_plain({"get", "o.only", "k"});
  EXPECT_EQ(r.out, "3\n") << r.err;
  // With YSETTINGS_SCHEMA_DIR absent from this run, the schemas in the world's own directory are
  // not found, which shows that the result before it came from the XDG directory alone.
  r = world.run_plain({"get", "t.app", "volume"});
  EXPECT_EQ(r.err, "No such schema 't.app'\n");
}

}  // namespace
