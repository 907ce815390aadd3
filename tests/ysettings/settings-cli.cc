// A private settings world for ysettings: compiled schemas and XDG, lock
// and backend settings of its own.
#include "settings-cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace settings_cli {

// Only the body of a schemalist: the World constructor adds the enclosing element. The handler
// tests spell out listings, defaults and ranges exactly, so a new key or a changed default here
// has to be matched there. Child 'a' has a schema without a path and lands at /t/app/a/, while
// 'longer' keeps its own /t/fixed/. t.big takes width from t.win and changes its default from 800
// to 1600.
const char *const kSchemas = R"(
  <enum id='t.Color'>
    <value nick='red' value='0'/><value nick='green' value='1'/><value nick='blue' value='2'/>
  </enum>
  <flags id='t.Style'><value nick='bold' value='1'/><value nick='italic' value='2'/></flags>
  <schema id='t.app' path='/t/app/' gettext-domain='t-app'>
    <key name='volume' type='i'><range min='0' max='100'/><default>50</default></key>
    <key name='ratio' type='d'><range min='0.5' max='2.0'/><default>1.0</default></key>
    <key name='color' enum='t.Color'>
      <aliases><alias value='verde' target='green'/></aliases>
      <default>'red'</default>
    </key>
    <key name='style' flags='t.Style'><default>['bold']</default></key>
    <key name='mode' type='s'>
      <choices><choice value='auto'/><choice value='off'/></choices>
      <aliases><alias value='none' target='off'/></aliases>
      <default>'auto'</default>
    </key>
    <key name='name' type='s'><default>'plain'</default></key>
    <key name='count' type='u'><default>7</default></key>
    <key name='files' type='as'><default>[]</default></key>
    <key name='greeting' type='s'><default l10n='messages' context='greeting'>'Hello'</default></key>
    <child name='a' schema='t.win'/>
    <child name='longer' schema='t.fixed'/>
  </schema>
  <schema id='t.win'>
    <key name='width' type='i'><default>800</default></key>
    <child name='inner' schema='t.inner'/>
  </schema>
  <schema id='t.inner'><key name='depth' type='i'><default>1</default></key></schema>
  <schema id='t.fixed' path='/t/fixed/'><key name='on' type='b'><default>false</default></key></schema>
  <schema id='t.big' path='/t/big/' extends='t.win'>
    <override name='width'>1600</override>
    <key name='extra' type='b'><default>true</default></key>
  </schema>
)";

// Writes the schema source, fills the environment, then runs the compiler with that same
// environment, so options_ has to be complete before the compile step.
World::World(const std::string &schemas) {
  cli::write_file(schemadir() + "/test.yschema.xml",
                  "<?xml version=\"1.0\"?>\n<schemalist>" + schemas + "</schemalist>\n");
  // Tests compare messages and printed numbers literally, so the locale must not come from the
  // host.
  options_.env["LC_ALL"] = std::string("C");
  options_.env["LANGUAGE"] = std::nullopt;
  // settings_file() spells out a path below this directory; the two have to change together.
  options_.env["XDG_CONFIG_HOME"] = dir_.file("config");
  options_.env["XDG_DATA_HOME"] = dir_.file("data");
  options_.env["XDG_DATA_DIRS"] = dir_.file("system-data");
  options_.env["YSETTINGS_LOCKS"] = locks_file();
  options_.env["YSETTINGS_SCHEMA_DIR"] = std::nullopt;
  options_.env["YSETTINGS_BACKEND"] = std::nullopt;
  cli::Result compiled = cli::run({cli::tool("ylem-compile-schemas"), schemadir()}, options_);
  // ASSERT macros return from the function and cannot be used in a constructor. A failed compile
  // is therefore recorded as a test failure, and the World is still constructed.
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_TRUE(cli::file_exists(schemadir() + "/yschemas.compiled"));
}

// The --schemadir option goes before the command word, so {"get", "t.app", "volume"} becomes
// ysettings --schemadir DIR get t.app volume.
std::vector<std::string> World::argv(const std::vector<std::string> &args) const {
  std::vector<std::string> argv = {cli::tool("ysettings"), "--schemadir", schemadir()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

cli::Result World::run(const std::vector<std::string> &args) const {
  return cli::run(argv(args), options_);
}

// Only root needs to switch user; any other caller runs the command directly under its own uid.
// The early return happens before the directory's mode is touched.
cli::Result World::run_as_spare_user(const std::vector<std::string> &args) {
  std::vector<std::string> words;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) return {};
    words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // Changes the top directory alone, not what lies in it, and the mode stays that way for later
  // runs in this World.
  chmod(dir_.path().c_str(), 0755);
  // setpriv takes its own options first and the command after them, so the ysettings words are
  // appended to the prefix. Without a prefix they are the whole command.
  for (const std::string &word : argv(args)) words.push_back(word);
  return cli::run(words, options_);
}

// Shares the environment with run(), so settings and locks are still the World's own; only the
// schema directory argument is left out.
cli::Result World::run_plain(const std::vector<std::string> &args) const {
  std::vector<std::string> argv = {cli::tool("ysettings")};
  argv.insert(argv.end(), args.begin(), args.end());
  return cli::run(argv, options_);
}

// The caller owns the process. Several may run at once on the same settings file, which the
// monitor and concurrent writer tests rely on.
std::unique_ptr<cli::Process> World::start(const std::vector<std::string> &args) const {
  return std::make_unique<cli::Process>(argv(args), options_);
}

}  // namespace settings_cli
