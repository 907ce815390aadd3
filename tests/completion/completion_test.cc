// The bash completion scripts as a user meets them: each case types a line
// and a Tab into an interactive bash with bash-completion and the tool's
// script loaded, and compares what the script replied. Candidates come from
// the built tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bash-terminal.h"
#include "cli.h"
#include "private-bus.h"
#include "process.h"

namespace {

// Drives each tool's completion script through completion::complete and compares the replies as
// sorted text. Fixtures build what the scripts look at: compiled schemas, a directory of files, or
// a private message bus with a service on it. Their options carry the working directory and
// environment into the shell, so a test must finish changing files and options before it asks for
// completions. In the tables a trailing space in a line starts a new, empty word, and an empty
// list means that the script must offer nothing.
struct Case {
  std::string line;                  // typed before the Tab
  std::vector<std::string> replies;  // in any order
};

// Takes its own copy to sort, so order does not count but duplicates do. The brackets keep cases
// apart that plain joining would merge: no reply gives an empty text, while one empty reply gives
// [].
std::string shown(std::vector<std::string> replies) {
  std::sort(replies.begin(), replies.end());
  std::string out;
  for (const auto &r : replies) out += "[" + r + "]";
  return out;
}

void expect_completions(const std::string &tool, const std::vector<Case> &cases,
                        const cli::Options &options = {}) {
  // Every case starts a new shell, so none sees state left by another. A mismatch is reported with
  // its line and the remaining cases still run, but an exception from complete ends the test.
  for (const Case &c : cases)
    EXPECT_EQ(shown(completion::complete(tool, c.line, options).replies), shown(c.replies))
        << c.line;
}

// Schemas compiled from data/schemas into a directory of the test's own.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The compiled schemas land directly in the home directory. The tests count on that when they
    // pass its path, "~/" or "." to --schemadir.
    cli::Result r = cli::run({cli::tool("ylem-compile-schemas"), "--targetdir", home.path(),
                              std::string(YLEM_SOURCE_DIR) + "/data/schemas"});
    // A fatal failure in SetUp keeps the test body from running, so no completion is tried without
    // compiled schemas.
    ASSERT_EQ(r.status, 0) << r.err;
    options.env["XDG_DATA_HOME"] = home.file("data");
    // The search path leads to a directory that does not exist, so schemas installed on the
    // machine cannot add candidates. The case without --schemadir relies on this to expect
    // nothing.
    options.env["XDG_DATA_DIRS"] = home.file("none");
    options.env["XDG_CONFIG_HOME"] = home.file("config");
    options.env["YSETTINGS_SCHEMA_DIR"] = std::nullopt;
    options.env["YSETTINGS_BACKEND"] = "memory";
    // The shell expands "~" from HOME, which makes "~/" and "." two spellings of the same schema
    // directory.
    options.env["HOME"] = home.path();
    options.cwd = home.path();
  }
  cli::TempDir home;
  cli::Options options;
};

TEST_F(Settings, CommandsSchemasAndKeys) {
  // Ends in a space, so that each case goes on directly with the subcommand.
  std::string sd = "ysettings --schemadir " + home.path() + " ";
  // The full key list of one schema, expected wherever a key may follow and nothing has been typed
  // of it yet.
  std::vector<std::string> app_keys = {"volume",   "color",        "style",  "mode",
                                       "greeting", "recent-files", "timeout"};
  // One space changes what is completed: "get org.example.app" still completes the schema name and
  // offers its longer namesakes, while "get org.example.app " moves on to the keys. A relocatable
  // schema is offered with a trailing ':' because a path must follow; the path itself gets no
  // candidates, and its keys come after it. Subcommands that take no key, such as list-keys, offer
  // nothing after the schema.
  expect_completions(
      "ysettings",
      {
          {"ysettings list-re", {"list-recursively", "list-relocatable-schemas"}},
          {"ysettings --", {"--version", "--schemadir"}},
          {"ysettings help res", {"reset", "reset-recursively"}},
          {sd + "ra", {"range"}},
          {sd + "--", {}},
          {sd + "get org.example.app",
           {"org.example.app", "org.example.app.profiles", "org.example.app.window:",
            "org.example.app.window-large:", "org.example.app.profile:"}},
          {sd + "get org.example.app ", app_keys},
          // Quoted words are taken as the shell passes them.
          {sd + "get \"org.example.app\" vo", {"volume"}},
          {sd + "get 'org.example.app' ", app_keys},
          {sd + "get \"org.example.a",
           {"org.example.app", "org.example.app.profiles", "org.example.app.window:",
            "org.example.app.window-large:", "org.example.app.profile:"}},
          {sd + "get org.example.app.win",
           {"org.example.app.window:", "org.example.app.window-large:"}},
          {sd + "get org.example.app.window:/", {}},
          {sd + "get org.example.app.window:/w/ ma", {"maximized"}},
          {sd + "list-keys org.example.app ", {}},
          {sd + "list-recursively org.example.app ", {}},
          {sd + "monitor org.example.app ", app_keys},
          {"ysettings get org.example.app ", {}},  // not installed without --schemadir
          {"ysettings --schemadir ~/ get org.example.app ti", {"timeout"}},
          {"ysettings --schemadir . get org.example.app ti", {"timeout"}},
      },
      options);
}

TEST_F(Settings, WordsOnTheLineAreNeverRun) {
  // A command substitution typed on the line is a literal text to the
  // completion, never a command run at the Tab.
  struct {
    // Three spellings are covered: inside double quotes, in backquotes and bare, the first as the
    // value of an option and the others in place of a schema or file name.
    const char *tool, *line;
  } cases[] = {
      {"ysettings", "ysettings --schemadir \"$(touch ran)\" get org.example.app "},
      {"ysettings", "ysettings get `touch ran` "},
      {"ysettings", "ysettings get $(touch ran) vo"},
      {"yresource", "yresource list $(touch ran) /"},
  };
  for (const auto &c : cases) {
    // The replies do not matter here. The call throws when the script never answers, so reaching
    // the next line proves that the completion function did run.
    completion::complete(c.tool, c.line, options);
    // The shell works in the home directory, so a touch that was run would leave its file exactly
    // here.
    EXPECT_FALSE(cli::file_exists(home.file("ran"))) << c.line;
  }
}

TEST_F(Settings, ValuesOfAKey) {
  // Ends after "set ", so each case supplies the schema, the key and the beginning of a value.
  std::string sd = "ysettings --schemadir " + home.path() + " set ";
  // An enumerated key offers its names and a boolean true and false, while volume offers nothing.
  // Once a value is complete no further word is offered. For the flags key each reply is a whole
  // array with one flag more, and flags already in it are not offered again: after 'bold' only
  // italic and underline remain. With a quote already open on the line, the reply leaves out the
  // outer quotes, and the inner quotes keep the style that was typed.
  expect_completions(
      "ysettings",
      {
          {sd + "org.example.app color ", {"red", "green", "blue"}},
          {sd + "org.example.app mode m", {"manual"}},
          {sd + "org.example.app.window:/w/ maximized ", {"true", "false"}},
          {sd + "org.example.app volume ", {}},
          {sd + "org.example.app color red ", {}},
          // Flags: one more flag in an array, quoted for the shell.
          {sd + "org.example.app style ", {"\"['bold']\"", "\"['italic']\"", "\"['underline']\""}},
          {sd + "org.example.app style \"['bold', 'i", {"['bold', 'italic']"}},
          {sd + "org.example.app style \"['bold', ",
           {"['bold', 'italic']", "['bold', 'underline']"}},
          {sd + "org.example.app style '[\"u", {"[\"underline\"]"}},
      },
      options);
}

// A working directory with a few files and directories to complete.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names are chosen to tell filters apart: a resource description, a file that is not XML,
    // and an XML file whose name has a space and needs quoting.
    cli::write_file(dir.file("app.yresource.xml"), "");
    cli::write_file(dir.file("notes.txt"), "");
    cli::write_file(dir.file("my file.xml"), "");
    // The directories must exist before the next line can write into src.
    cli::run({"/bin/mkdir", dir.file("schemas"), dir.file("src")});
    cli::write_file(dir.file("src/menu.xml"), "");
    // Relative names in the typed lines are completed from this directory.
    options.cwd = dir.path();
  }
  cli::TempDir dir;
  cli::Options options;
};

TEST_F(Files, CompileSchemas) {
  // A directory option offers schemas and src only, while --schema-file adds the XML files and
  // leaves out notes.txt. Bash splits words at '=', so after "--targetdir=s" the replies are just
  // "schemas" and "src", without the option in front. Giving the value as a separate word must
  // lead to the same candidates.
  expect_completions("ylem-compile-schemas",
                     {
                         {"ylem-compile-schemas --",
                          {"--help", "--targetdir=", "--strict", "--dry-run", "--allow-any-name",
                           "--schema-file="}},
                         {"ylem-compile-schemas --s", {"--strict", "--schema-file="}},
                         {"ylem-compile-schemas --targetdir=s", {"schemas", "src"}},
                         {"ylem-compile-schemas --targetdir ", {"schemas", "src"}},
                         {"ylem-compile-schemas --strict ", {"schemas", "src"}},
                         {"ylem-compile-schemas ", {"schemas", "src"}},
                         {"ylem-compile-schemas --schema-file=",
                          {"app.yresource.xml", "my file.xml", "schemas", "src"}},
                         {"ylem-compile-schemas --schema-file=src/", {"src/menu.xml"}},
                         // bash quotes file names itself, whether a quote is open or not.
                         {"ylem-compile-schemas --schema-file my", {"my file.xml"}},
                         {"ylem-compile-schemas --schema-file \"my", {"my file.xml"}},
                     },
                     options);
}

TEST_F(Files, CompileResources) {
  // --generate is a whole option and also the start of three others, so all four are offered.
  // --target takes any file, so notes.txt appears there, but as an input file it is left out. A C
  // name is free text, and nothing is offered for it in either spelling.
  expect_completions(
      "ylem-compile-resources",
      {
          {"ylem-compile-resources --generate",
           {"--generate", "--generate-header", "--generate-source", "--generate-dependencies"}},
          {"ylem-compile-resources --t", {"--target="}},
          {"ylem-compile-resources --c", {"--c-name="}},
          {"ylem-compile-resources --target=n", {"notes.txt"}},
          {"ylem-compile-resources --sourcedir=", {"schemas", "src"}},
          {"ylem-compile-resources --sourcedir ", {"schemas", "src"}},
          {"ylem-compile-resources --c-name=", {}},
          {"ylem-compile-resources --c-name ", {}},
          {"ylem-compile-resources ", {"app.yresource.xml", "my file.xml", "schemas", "src"}},
          {"ylem-compile-resources --generate src/", {"src/menu.xml"}},
      },
      options);
}

TEST_F(Files, Resource) {
  cli::write_file(dir.file("a.txt"), "a");
  cli::write_file(dir.file("b.txt"), "b");
  // Replaces the empty description from SetUp with a real one. Two files share the icons directory
  // through their aliases and a third sits beside it, so the paths have a level with a choice and
  // levels without one.
  cli::write_file(dir.file("app.yresource.xml"),
                  "<yresources><yresource prefix='/org/app'>"
                  "<file alias='icons/a.txt'>a.txt</file><file alias='icons/b.txt'>b.txt</file>"
                  "<file>notes.txt</file></yresource></yresources>");
  // Writes app.yresource into the working directory. The cases read it, and "list app." then
  // offers it next to its description.
  cli::Result r = cli::run({cli::tool("ylem-compile-resources"), "app.yresource.xml"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> commands = {"help", "sections", "list", "details", "extract"};
  // --section is offered only while it has not been given: after "--section x " the plain commands
  // are expected.
  std::vector<std::string> with_section = commands;
  with_section.push_back("--section");
  // Resource paths are completed one level at a time. From an empty word, /org/ and /org/app/ are
  // each the only choice and are passed through, so the first replies are icons/ and notes.txt
  // below them. A file that is no resource bundle, such as notes.txt, gives no paths at all.
  expect_completions(
      "yresource",
      {
          {"yresource ", with_section},
          {"yresource de", {"details"}},
          {"yresource --section x ", commands},
          {"yresource --section ", {}},
          {"yresource help ", commands},
          {"yresource list app.", {"app.yresource", "app.yresource.xml"}},
          // A lone directory is entered at once.
          {"yresource extract app.yresource ", {"/org/app/icons/", "/org/app/notes.txt"}},
          {"yresource extract app.yresource /org/app/i",
           {"/org/app/icons/a.txt", "/org/app/icons/b.txt"}},
          {"yresource --section x details app.yresource /org/app/icons/",
           {"/org/app/icons/a.txt", "/org/app/icons/b.txt"}},
          {"yresource list 'app.yresource' /org/app/n", {"/org/app/notes.txt"}},
          {"yresource list app.yresource /org/app/notes.txt ", {}},
          {"yresource list notes.txt /", {}},
          {"yresource list ~/app.yresource /org/app/n", {"/org/app/notes.txt"}},
      },
      [&] {
        // Only this call needs HOME to be the test directory, for the "~/app.yresource" case, so a
        // copy is changed and the fixture's options stay as they are.
        cli::Options home = options;
        home.env["HOME"] = dir.path();
        return home;
      }());
}

TEST_F(Files, Application) {
  cli::run({"/bin/mkdir", "-p", dir.file("data/applications")});
  // Two applications that differ in DBusActivatable: the viewer has it along with two actions, and
  // plain has neither. The cases expect plain never to be offered, even where "org.example." fits
  // both.
  cli::write_file(dir.file("data/applications/org.example.viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\n"
                  "DBusActivatable=true\nActions=zoom-in;quit;\n\n"
                  "[Desktop Action zoom-in]\nName=Zoom in\n\n[Desktop Action quit]\nName=Quit\n");
  cli::write_file(dir.file("data/applications/org.example.plain.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Plain\nExec=true\n");
  // Applications are looked up in the test's own data directory alone, so those installed on the
  // machine do not show up.
  options.env["XDG_DATA_HOME"] = dir.file("data");
  options.env["XDG_DATA_DIRS"] = dir.file("none");
  std::vector<std::string> commands = {"help",   "version", "list-apps",
                                       "launch", "action",  "list-actions"};
  // After the application, launch takes any number of files, so a second one is completed like the
  // first. An action takes no further word, and version takes none at all.
  expect_completions("yapplication",
                     {
                         {"yapplication ", commands},
                         {"yapplication list-", {"list-apps", "list-actions"}},
                         {"yapplication help l", {"list-apps", "launch", "list-actions"}},
                         {"yapplication launch org.example.", {"org.example.viewer"}},
                         {"yapplication list-actions ", {"org.example.viewer"}},
                         {"yapplication action org.example.viewer ", {"zoom-in", "quit"}},
                         {"yapplication action \"org.example.viewer\" z", {"zoom-in"}},
                         {"yapplication action org.example.viewer quit ", {}},
                         {"yapplication launch org.example.viewer no", {"notes.txt"}},
                         {"yapplication launch org.example.viewer notes.txt s", {"schemas", "src"}},
                         {"yapplication version ", {}},
                     },
                     options);
}

// Bash adds a space after a whole word only: not after an option that takes
// its value after '=', a relocatable schema's ':' or a directory; and it
// quotes file names.
TEST_F(Files, WordEnds) {
  // The fixture's directory gets compiled schemas too, because the table also covers schema names,
  // keys and values.
  cli::Result r = cli::run({cli::tool("ylem-compile-schemas"), "--targetdir", dir.path(),
                            std::string(YLEM_SOURCE_DIR) + "/data/schemas"});
  ASSERT_EQ(r.status, 0) << r.err;
  options.env["YSETTINGS_BACKEND"] = "memory";
  std::string sd = "ysettings --schemadir " + dir.path() + " ";
  // The two flags are what bash is told about the end of the word. "--targ" becomes
  // "--targetdir=", where a space would part the option from its value, while "--strict" is
  // finished and gets one. The schema names starting with "org.example.app.wind" end in ':' and
  // wait for a path. Only a completed file name asks for file name quoting.
  struct {
    std::string tool, line;
    bool nospace, filenames;
  } cases[] = {
      {"ylem-compile-schemas", "ylem-compile-schemas --targ", true, false},
      {"ylem-compile-schemas", "ylem-compile-schemas --str", false, false},
      {"ylem-compile-schemas", "ylem-compile-schemas --schema-file my", false, true},
      {"ytester", "ytester -o", true, false},
      {"ytester", "ytester --verb", false, false},
      {"ysettings", sd + "get org.example.app.wind", true, false},
      {"ysettings", sd + "list-keys org.example.app.profiles", false, false},
      {"ysettings", sd + "set org.example.app color gr", false, false},
  };
  for (const auto &c : cases) {
    completion::Completion got = completion::complete(c.tool, c.line, options);
    // Without any reply the flags would say nothing about a word's end, so an empty answer must
    // fail by itself.
    EXPECT_FALSE(got.replies.empty()) << c.line;
    EXPECT_EQ(got.nospace, c.nospace) << c.line;
    EXPECT_EQ(got.filenames, c.filenames) << c.line;
  }
}

TEST_F(Files, Genmarshal) {
  // "--s" and "--v" each fit two options and offer both. A prefix is free text, so neither
  // spelling of --prefix offers a value, whereas the argument after --header is completed from all
  // files, not just XML.
  expect_completions("ylem-genmarshal",
                     {
                         {"ylem-genmarshal --p", {"--prefix="}},
                         {"ylem-genmarshal --s", {"--skip-source", "--stdinc"}},
                         {"ylem-genmarshal --n", {"--nostdinc"}},
                         {"ylem-genmarshal --v", {"--valist-marshallers", "--version"}},
                         {"ylem-genmarshal --prefix ", {}},
                         {"ylem-genmarshal --prefix=", {}},
                         {"ylem-genmarshal --header n", {"notes.txt"}},
                     },
                     options);
}

TEST_F(Files, Tester) {
  // Modes are matched from their start, so "u" offers undefined but not no-undefined. After "-m="
  // the reply is the mode alone, as bash treats '=' as the end of a word. The value of -p is a
  // test path and gets no candidates, but once "-p=/a " is finished the next word is a program and
  // any file will do.
  expect_completions(
      "ytester",
      {
          {"ytester -",
           {"--help", "--version", "--y-fatal-warnings", "--keep-going", "-l", "-m",
            "-p=", "-s=", "--seed=", "-o=", "--quiet", "--verbose", "--test-arg="}},
          {"ytester -m ", {"perf", "slow", "thorough", "quick", "undefined", "no-undefined"}},
          {"ytester -m=u", {"undefined"}},
          {"ytester -k -m q", {"quick"}},
          {"ytester -o n", {"notes.txt"}},
          {"ytester -o=n", {"notes.txt"}},
          {"ytester -p ", {}},
          {"ytester -p=/a ", {"app.yresource.xml", "my file.xml", "notes.txt", "schemas", "src"}},
          {"ytester src/", {"src/menu.xml"}},
      },
      options);
}

TEST_F(Files, QueryModules) {
  // Only directories are offered, and the second argument is completed like the first, since
  // several can be given.
  expect_completions("yio-querymodules",
                     {
                         {"yio-querymodules ", {"schemas", "src"}},
                         {"yio-querymodules schemas sr", {"src"}},
                     },
                     options);
}

TEST(Completion, ObjectQuery) {
  // No fixture is needed, as the type names come from the tool itself. Matching goes by the start
  // of the name with its case: "YKey" fits both YKeyFile and YKeyfileSettingsBackend. The value of
  // -s is free text, so nothing is offered.
  expect_completions("yobject-query",
                     {
                         {"yobject-query ", {"froots", "tree"}},
                         {"yobject-query t", {"tree"}},
                         {"yobject-query tree -", {"-r", "-n", "-h", "-b", "-i", "-s"}},
                         {"yobject-query tree -r YSettingsB", {"YSettingsBackend"}},
                         {"yobject-query tree -r YKey", {"YKeyFile", "YKeyfileSettingsBackend"}},
                         {"yobject-query tree -s ", {}},
                     });
}

// ydbus on a private bus with the test service on it.
class Bus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service needs the address of the running bus. The bus is declared before the service and
    // so is built first and destroyed last.
    service = std::make_unique<cli::Process>(
        std::vector<std::string>{YDBUS_TEST_SERVICE, "--address", bus.address(), "--name",
                                 "org.example.Svc"},
        bus.options());
    // Waits for a whole line, because the name is cut out below and a partial line would give a
    // partial name.
    ASSERT_TRUE(service->wait_for_output("\n")) << service->err();
    std::string line = service->out();
    // Takes the last word of the line. For an output of "ready :1.5" and a line break, the last
    // space is at 5 and the break at 10, so 10 - 5 - 1 = 4 characters from position 6 give ":1.5".
    service_unique = line.substr(line.rfind(' ') + 1, line.find('\n') - line.rfind(' ') - 1);
  }
  cli::PrivateBus bus;
  std::unique_ptr<cli::Process> service;
  std::string service_unique;
};

TEST_F(Bus, Ydbus) {
  // The shell gets the bus's own options, so --session in the typed lines reaches the private bus
  // and not the one of the user's desktop.
  cli::Options options = bus.options();
  std::string dest = "ydbus call --session --dest org.example.Svc ";
  // Bus names, object paths and methods are asked from the live service, so it must still be
  // running while the cases are typed. Once a bus is chosen, --dest is the only thing offered, and
  // an open quote before the name does not change the replies. Address transports are offered with
  // their ':' at the end.
  expect_completions("ydbus",
                     {
                         {"ydbus ", {"help", "emit", "call", "introspect", "monitor"}},
                         {"ydbus in", {"introspect"}},
                         {"ydbus call --s", {"--system", "--session"}},
                         {"ydbus call -e ", {"--dest"}},
                         {"ydbus call --session --dest org.e", {"org.example.Svc"}},
                         {"ydbus call --session --dest 'org.e", {"org.example.Svc"}},
                         {"ydbus call --address u", {"unix:"}},
                         {"ydbus call --address ", {"unix:", "tcp:", "nonce-tcp:"}},
                         {dest + "--object-path /org/example/Obj/C",
                          {"/org/example/Obj/Child1", "/org/example/Obj/Child2"}},
                         {dest + "--object-path /org/example/Obj --method org.example.Iface.Pi",
                          {"org.example.Iface.Ping"}},
                         // Only the part after the ':' is replaced; the completing
                         // connection's own name is gone when the completion ends and is
                         // never offered.
                         {"ydbus monitor --session --dest :", {service_unique.substr(1)}},
                     },
                     options);
}

}  // namespace
