// yapplication without a bus: help, version, argument checks, list-apps and
// list-actions over private desktop files.
#include <string>

#include "app-fixture.h"
#include "ylem/config.h"

namespace {

// Compared as a whole, so spacing and the closing blank line count. The error cases below expect
// this same text with one more newline after it.
const std::string kGeneralHelp =
    "Usage:\n"
    "\n"
    "  yapplication COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  help           Print help\n"
    "  version        Print version\n"
    "  list-apps      List applications\n"
    "  launch         Launch an application\n"
    "  action         Activate an action\n"
    "  list-actions   List available actions\n"
    "\n"
    "Use 'yapplication help COMMAND' to get detailed help.\n"
    "\n";

// Shared by the launch and list-actions texts. The action text has its own copy because its longer
// argument names need a wider column.
const std::string kAppIdLine =
    "  APPID   Application identifier in D-Bus format (eg: org.example.viewer)\n";

// Builds the exact help text expected for one command. The head ends in a space after the command
// name, and that space stays even when no arguments follow: for version the usage line is "
// yapplication version " and then a blank line.
std::string topic_help(const std::string &command) {
  std::string head = "Usage:\n\n  yapplication " + command + " ";
  if (command == "help")
    return head +
           "[COMMAND]\n\nPrint help\n\nArguments:\n"
           "  COMMAND   The command to print detailed help for\n\n";
  if (command == "version") return head + "\n\nPrint version information and exit\n\n";
  if (command == "list-apps")
    return head + "\n\nList the installed D-Bus activatable applications (by .desktop files)\n\n";
  if (command == "launch")
    return head +
           "APPID [FILE...]\n\nLaunch the application (with optional files to open)\n\n"
           "Arguments:\n" +
           kAppIdLine + "  FILE    Optional relative or relative filenames, or URIs to open\n\n";
  if (command == "action")
    return head +
           "APPID ACTION [PARAMETER]\n\nInvoke an action on the application\n\n"
           "Arguments:\n"
           "  APPID       Application identifier in D-Bus format (eg: org.example.viewer)\n"
           "  ACTION      The action name to invoke\n"
           "  PARAMETER   Optional parameter to the action invocation, in YVariant format\n"
           "\n";
  if (command == "list-actions")
    return head +
           "APPID\n\nList static actions for an application (from .desktop file)\n\n"
           "Arguments:\n" +
           kAppIdLine + "\n";
  // Reached when a command has no branch above. The failure names it, and the empty result makes
  // the caller's comparison fail as well.
  ADD_FAILURE() << command;
  return "";
}

// HelpOfEachCommand goes through this list, so a name added here needs a branch in topic_help.
const char *const kCommands[] = {"help",   "version", "list-apps",
                                 "launch", "action",  "list-actions"};

// A minimal application entry. The extra text lands in the same group, so it can add keys and then
// open further groups, as ListActions does.
std::string entry(const std::string &extra) {
  return "[Desktop Entry]\nType=Application\nName=Test\nExec=true\n" + extra;
}

// Running without words is not an error: it gives the same output and status as "help".
TEST_F(AppTest, GeneralHelpWhenAskedFor) {
  for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"help"}}) {
    cli::Result r = app(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kGeneralHelp);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(AppTest, HelpOfEachCommand) {
  for (const char *command : kCommands) {
    // The third word shows that help looks at the topic alone and does not complain about what
    // follows.
    cli::Result r = app({"help", command, "ignored"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_EQ(r.out, topic_help(command));
    EXPECT_EQ(r.err, "");
  }
}

// Two wordings are told apart: "Unknown command" for a help topic and "unrecognised command" for
// the command itself. Names are case-sensitive, so "Help" and "LAUNCH" fail, and "--help" is
// treated as just another unknown command. The help text goes to standard error here, leaving
// standard output empty.
TEST_F(AppTest, UnknownTopicsAndCommandsGoToStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"help", "frob"}, "Unknown command frob\n\n" + kGeneralHelp + "\n"},
      {{"help", "Help"}, "Unknown command Help\n\n" + kGeneralHelp + "\n"},
      {{"frob"}, "unrecognised command: frob\n\n" + kGeneralHelp + "\n"},
      {{"--help"}, "unrecognised command: --help\n\n" + kGeneralHelp + "\n"},
      {{"LAUNCH", "org.example.viewer"}, "unrecognised command: LAUNCH\n\n" + kGeneralHelp + "\n"},
  };
  for (const Case &c : cases) {
    cli::Result r = app(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(AppTest, Version) {
  cli::Result r = app({"version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(YLEM_VERSION_STRING) + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(AppTest, CommandsThatTakeNoArguments) {
  // The loop variable is a std::string so that the expected message can be joined with +, which
  // two character pointers do not allow.
  for (std::string command : {"version", "list-apps"}) {
    cli::Result r = app({command, "extra"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "'" + command + "' takes no arguments\n\n" + topic_help(command) + "\n");
  }
}

// A missing id and an invalid one give different messages, and an empty word counts as given but
// invalid. The bad ids each break one rule of D-Bus names: a character that is not allowed, no
// dot, an empty element between two dots, and an element that starts with a digit.
TEST_F(AppTest, ApplicationIdChecks) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"launch"}, "launch command requires an application id to directly follow\n\n"},
      {{"action"}, "action command requires an application id to directly follow\n\n"},
      {{"list-actions"}, "list-actions command requires an application id to directly follow\n\n"},
      {{"launch", "not a name"}, "invalid application id: 'not a name'\n"},
      {{"launch", "viewer"}, "invalid application id: 'viewer'\n"},
      {{"action", "org..example", "quit"}, "invalid application id: 'org..example'\n"},
      {{"list-actions", "org.3d.viewer"}, "invalid application id: 'org.3d.viewer'\n"},
      {{"launch", ""}, "invalid application id: ''\n"},
  };
  for (const Case &c : cases) {
    cli::Result r = app(c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// Each case holds just the words after "action org.example.viewer", so the empty one tests a
// missing action name. The messages are matched exactly although no bus can be reached, so these
// checks must come before the connection. The surplus parameters are all parsable, because a parse
// error would be reported ahead of the count.
TEST_F(AppTest, ActionNameAndParameterChecks) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "action name must be given after application id\n"},
      {{"bad name"},
       "invalid action name: 'bad name'\n"
       "action names must consist of only alphanumerics, '-' and '.'\n"},
      {{"under_score", "1"},
       "invalid action name: 'under_score'\n"
       "action names must consist of only alphanumerics, '-' and '.'\n"},
      {{""},
       "invalid action name: ''\n"
       "action names must consist of only alphanumerics, '-' and '.'\n"},
      {{"quit", "1", "2"}, "actions accept a maximum of one parameter\n"},
      {{"quit", "'a'", "'b'", "'c'"}, "actions accept a maximum of one parameter\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"action", "org.example.viewer"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    cli::Result r = app(args);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(AppTest, UnparsableParameterShowsWhere) {
  // The parse error comes first, even with a fourth word.
  for (auto extra : {std::vector<std::string>{}, std::vector<std::string>{"more"}}) {
    // An array needs one element type, and a number and a string share none, so this text cannot
    // be parsed. With "more" appended the command also has too many parameters, which must not
    // hide the parse error.
    std::vector<std::string> args = {"action", "org.example.viewer", "open", "[1, 'x']"};
    args.insert(args.end(), extra.begin(), extra.end());
    cli::Result r = app(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // ASSERT ends the test here, since the checks below only make sense on a parse error. They
    // want the parameter echoed on a line and a caret somewhere, without fixing the parser's
    // wording or the caret's column.
    ASSERT_TRUE(r.err.starts_with("error parsing action parameter: ")) << r.err;
    EXPECT_NE(r.err.find("[1, 'x']\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("^"), std::string::npos) << r.err;
  }
}

// Each file below tests one reason for listing or leaving out an application; four of them are
// expected in the output.
TEST_F(AppTest, ListAppsShowsActivatableApplications) {
  desktop_file("sys/applications/org.example.viewer.desktop", entry("DBusActivatable=true\n"));
  desktop_file("sys/applications/org.example.plain.desktop", entry(""));
  desktop_file("sys/applications/org.example.off.desktop", entry("DBusActivatable=false\n"));
  // "yes" does not count as true: the key's boolean values are "true" and "false".
  desktop_file("sys/applications/org.example.bad.desktop", entry("DBusActivatable=yes\n"));
  desktop_file("sys/applications/org.example.shadowed.desktop", entry("DBusActivatable=true\n"));
  // The user's file takes precedence over the system one with the same id, so its false value
  // removes the application.
  desktop_file("user/applications/org.example.shadowed.desktop", entry("DBusActivatable=false\n"));
  desktop_file("sys2/applications/org.example.hidden.desktop", entry("DBusActivatable=true\n"));
  // Hidden=true makes the user's file mask the activatable one in sys2, as if the application were
  // not installed.
  desktop_file("user/applications/org.example.hidden.desktop", entry("Hidden=true\n"));
  desktop_file("sys2/applications/org.example.editor.desktop", entry("DBusActivatable=true\n"));
  // Activatable but not of type Application, so it must not be listed.
  desktop_file("sys2/applications/org.example.link.desktop",
               "[Desktop Entry]\nType=Link\nDBusActivatable=true\nURL=x\n");
  desktop_file("user/applications/org.example.mine.desktop", entry("DBusActivatable=true\n"));
  desktop_file("user/applications/org.example.notes.txt", entry("DBusActivatable=true\n"));
  // A subdirectory becomes part of the id, with '-' in place of the slash: vendor/org.example.sub
  // gives vendor-org.example.sub.
  desktop_file("user/applications/vendor/org.example.sub.desktop", entry("DBusActivatable=true\n"));
  cli::Result r = app({"list-apps"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The order follows the search path: the user directory first, then sys (viewer), then sys2
  // (editor). It is not alphabetical over the whole list.
  EXPECT_EQ(r.out,
            "org.example.mine\n"
            "vendor-org.example.sub\n"
            "org.example.viewer\n"
            "org.example.editor\n");
}

// None of the data directories exists in this test, as only desktop_file creates them; that must
// give an empty list, not an error.
TEST_F(AppTest, ListAppsWithNoApplications) {
  cli::Result r = app({"list-apps"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

// Names come from the Actions key in the order written there. Only quit has a group of its own,
// yet all three are listed, and the entry needs no DBusActivatable key.
TEST_F(AppTest, ListActions) {
  desktop_file("sys/applications/org.example.viewer.desktop",
               entry("Actions=new-window;quit;zoom.in;\n[Desktop Action quit]\nName=Quit\n"));
  desktop_file("sys/applications/org.example.none.desktop", entry(""));
  desktop_file("user/applications/org.example.gone.desktop", entry("Hidden=true\n"));

  cli::Result r = app({"list-actions", "org.example.viewer"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "new-window\nquit\nzoom.in\n");
  EXPECT_EQ(r.err, "");

  // Unlike the commands that take no arguments, a surplus word here still gives the list and
  // status 0, with the complaint on standard error. The help text follows the message directly,
  // with no newline between them.
  r = app({"list-actions", "org.example.viewer", "extra"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "new-window\nquit\nzoom.in\n");
  EXPECT_EQ(r.err, "list-actions command takes only the application id" +
                       topic_help("list-actions") + "\n");

  // An application without actions is a success with no output, unlike one that cannot be found.
  r = app({"list-actions", "org.example.none"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");

  // A hidden entry is reported just like a missing one.
  for (std::string id : {"org.example.missing", "org.example.gone"}) {
    r = app({"list-actions", id});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "unable to find desktop file for application " + id + "\n");
  }
}

// base_options points the session bus address at a socket path under the test's directory that
// nothing creates, so connecting fails. All arguments here are valid, which lets each command get
// as far as the connection.
TEST_F(AppTest, NoSessionBus) {
  for (auto args : {std::vector<std::string>{"launch", "org.example.viewer"},
                    std::vector<std::string>{"launch", "org.example.viewer", "a.txt"},
                    std::vector<std::string>{"action", "org.example.viewer", "quit", "1"}}) {
    cli::Result r = app(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("unable to connect to D-Bus: ")) << r.err;
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

}  // namespace

namespace {

// /dev/full can be opened, but writes to it fail for lack of space, which stands in for a full
// disk. Every command that prints to standard output must notice this and fail instead of
// reporting success.
TEST_F(AppTest, LostOutputIsAnError) {
  if (!cli::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  desktop_file("sys/applications/org.example.viewer.desktop",
               entry("DBusActivatable=true\nActions=quit;\n"));
  const std::vector<std::string> printing[] = {
      {},          {"help"},      {"help", "launch"},
      {"version"}, {"list-apps"}, {"list-actions", "org.example.viewer"},
  };
  for (const auto &args : printing) {
    // The word after the script becomes $0 and the rest become "$@", so the tool gets its
    // arguments unchanged. exec replaces the shell, so the status that run returns is the tool's
    // own.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full",
                                     cli::tool("yapplication")};
    argv.insert(argv.end(), args.begin(), args.end());
    // app() would put the tool first in argv, so run is called directly, with the same options
    // that app() applies.
    cli::Result r = cli::run(argv, options());
    // The first case has no words, so args[0] must not be read for it.
    std::string shown = args.empty() ? "(no words)" : args[0];
    EXPECT_EQ(r.status, 1) << shown;
    EXPECT_EQ(r.err, "Failed to write to standard output: No space left on device\n") << shown;
  }
}

}  // namespace
