// With LANGUAGE=de the tools print the German messages of po/de.po, and the
// English ones without it. C.UTF-8 is a locale every glibc system has, and
// unlike C it lets LANGUAGE choose the catalogue.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"

namespace {

// One command line that is run once in each language. The exit status must be the same in both,
// and the pieces are looked for in standard output and standard error joined, so a row does not
// say which stream carries its message.
struct Case {
  std::vector<std::string> args;  // tool name first
  int status;
  std::string english;  // a piece of the output without LANGUAGE
  std::string german;   // the same piece with LANGUAGE=de
};

// Runs a tool in an environment where the language is the only thing that varies between two
// calls. args must not be empty: its first word is a bare tool name, which is replaced by the
// tool's path in a copy. A null language gives LANGUAGE no value at all, which is not the same as
// an empty string.
cli::Result run_in(const std::vector<std::string> &args, const char *language,
                   std::map<std::string, std::optional<std::string>> env = {}) {
  std::vector<std::string> argv = args;
  argv[0] = cli::tool(args[0]);
  cli::Options options;
  // LC_ALL outranks LC_MESSAGES and LANG, so this entry decides the locale whatever the machine
  // has set.
  options.env["LC_ALL"] = "C.UTF-8";
  options.env["LANG"] = std::nullopt;
  options.env["LC_MESSAGES"] = std::nullopt;
  if (language)
    options.env["LANGUAGE"] = language;
  else
    options.env["LANGUAGE"] = std::nullopt;
  // Directories that do not exist keep the machine's own data and configuration out of the output.
  options.env["XDG_DATA_HOME"] = "/nonexistent";
  options.env["XDG_DATA_DIRS"] = "/nonexistent";
  options.env["XDG_CONFIG_HOME"] = "/nonexistent";
  options.env["YSETTINGS_SCHEMA_DIR"] = std::nullopt;
  // No socket is there, so a tool that tries to connect fails instead of reaching a real bus.
  options.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/bus";
  options.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/nonexistent/bus";
  // Comes last so that the caller's entries win over the defaults above.
  for (auto &[name, value] : env) options.env[name] = value;
  return cli::run(argv, options);
}

TEST(Translations, ToolsSpeakGerman) {
  // Each row has its own status because there is no common rule: --help ends with 0 for
  // ylem-compile-schemas but with 1 for ydbus emit. Rows with padding check the alignment too: KEY
  // with 7 spaces and SCHLÜSSEL with 1 both fill 10 columns, although the Ü takes two bytes in
  // UTF-8, so widths have to be counted in characters.
  const std::vector<Case> cases = {
      {{"ylem-compile-schemas"},
       1,
       "You should give exactly one directory name\n",
       "Sie sollten genau einen Verzeichnisnamen angeben\n"},
      {{"ylem-compile-schemas", "--help"},
       0,
       "Abort on any errors in schemas",
       "Bei jedem Fehler in Schemata abbrechen"},
      {{"ylem-compile-schemas", "--help"}, 0, "Help Options:", "Hilfeoptionen:"},
      {{"ylem-compile-schemas", "--bogus", "dir"},
       1,
       "Unknown option --bogus",
       "Unbekannte Option --bogus"},
      {{"ydbus", "help"},
       0,
       "  introspect   Introspect a remote object\n",
       "  introspect   Ein entferntes Objekt untersuchen\n"},
      {{"ydbus", "call", "--system", "--session"},
       1,
       "Error connecting: Multiple connection endpoints specified\n",
       "Fehler beim Verbinden: Mehrere Verbindungsendpunkte angegeben\n"},
      {{"ydbus", "emit", "--help"},
       1,
       "Connection Endpoint Options:",
       "Optionen zum Verbindungsendpunkt:"},
      {{"ysettings", "help", "set"},
       0,
       "  KEY       The key within the schema\n",
       "  SCHLÜSSEL Der Schlüssel im Schema\n"},
      {{"ysettings", "get", "org.example.none", "key"},
       1,
       "No such schema 'org.example.none'\n",
       "Kein Schema „org.example.none“ vorhanden\n"},
      {{"ysettings"},
       1,
       "  writable                  Check if a key is writable\n",
       "  writable                  Prüfen, ob ein Schlüssel schreibbar ist\n"},
      {{"yapplication", "help", "launch"},
       0,
       "Arguments:\n  APPID   Application identifier",
       "Argumente:\n  APPID   Anwendungskennung"},
      {{"yapplication", "help", "frob"}, 1, "Unknown command frob\n", "Unbekannter Befehl frob\n"},
      {{"ylem-compile-resources"},
       1,
       "You should give exactly one file name\n",
       "Sie sollten genau einen Dateinamen angeben\n"},
      {{"ylem-compile-resources", "--help"},
       0,
       "Generate dependency list",
       "Abhängigkeitsliste erzeugen"},
      {{"yresource", "help", "extract"},
       0,
       "  PATH      A resource path\n",
       "  PFAD      Ein Ressourcenpfad\n"},
      {{"yresource", "help", "list"},
       0,
       "yresource [--section SECTION] list FILE [PATH]",
       "yresource [--section ABSCHNITT] list DATEI [PFAD]"},
  };
  // Counts the rows that really ran; with none, the test reports itself as skipped instead of
  // passing without a check.
  int ran = 0;
  for (const Case &c : cases) {
    if (!cli::file_exists(cli::tool(c.args[0]))) continue;  // not built yet
    ++ran;
    // Names the row by tool and first argument, since the expectations below are the same lines
    // for all rows.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    cli::Result english = run_in(c.args, nullptr);
    cli::Result german = run_in(c.args, "de");
    EXPECT_EQ(english.status, c.status) << english.err;
    EXPECT_EQ(german.status, c.status) << german.err;
    EXPECT_NE((english.out + english.err).find(c.english), std::string::npos)
        << english.out << english.err;
    EXPECT_NE((german.out + german.err).find(c.german), std::string::npos)
        << german.out << german.err;
  }
  if (ran == 0) GTEST_SKIP() << "no translated tool built";
}

// The platform's own parsers report in German too: the variant text parser
// (values given to ysettings set), the markup parser (a schema source cut
// short) and the option parser.
TEST(Translations, PlatformParseErrorsSpeakGerman) {
  cli::TempDir dir;
  // The set rows need compiled schemas in the directory that --schemadir names, so a failure here
  // ends the test.
  cli::Result compiled = cli::run({cli::tool("ylem-compile-schemas"), "--targetdir", dir.path(),
                                   std::string(YLEM_SOURCE_DIR) + "/data/schemas"});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  cli::run({"/bin/mkdir", dir.file("broken")});
  // The text stops inside the schema tag, before its '>', which is what the "unclosed token" row
  // relies on.
  cli::write_file(dir.file("broken/a.yschema.xml"), "<schemalist><schema id='a' path='/a/'");
  const std::vector<std::string> set = {"ysettings", "--schemadir",     dir.path(),
                                        "set",       "org.example.app", "volume"};
  // Takes the words by value, so set stays unchanged and each row appends its own value to the
  // same beginning.
  auto with = [&](std::vector<std::string> args, const std::string &last) {
    args.push_back(last);
    return args;
  };
  // The numbers before a message are start and end offsets in the value. "foo" is wrong as a
  // whole, 0-3; "[1," lacks something at its very end, 3-3; in "[1 2]" the 2 sits at 3-4, where a
  // comma or bracket should be. Type 'i' is a 32-bit integer, at most 2147483647, so 99999999999
  // parses as a number but does not fit. The broken schema is reported, yet that run is expected
  // to end with 0.
  const std::vector<Case> cases = {
      {with(set, "foo"), 1, "0-3:unknown keyword\n", "0-3:unbekanntes Schlüsselwort\n"},
      {with(set, "'x'"), 1, "0-3:can not parse as value of type 'i'\n",
       "0-3:kann nicht als Wert des Typs „i“ verarbeitet werden\n"},
      {with(set, "[1,"), 1, "3-3:expected value\n", "3-3:Wert erwartet\n"},
      {with(set, "[1 2]"), 1, "3-4:expected ',' or ']'\n", "3-4:„,“ oder „]“ erwartet\n"},
      {with(set, "1 2"), 1, "2-3:expected end of input\n", "2-3:Ende der Eingabe erwartet\n"},
      {with(set, "99999999999"), 1, "number out of range for type 'i'",
       "Zahl außerhalb des Bereichs für Typ „i“"},
      {{"ylem-compile-schemas", "--dry-run", dir.file("broken")},
       0,
       ": unclosed token.",
       ": nicht geschlossenes Token."},
      {{"ylem-compile-schemas", "--targetdir"},
       1,
       "Missing argument for --targetdir",
       "Fehlendes Argument für --targetdir"},
  };
  for (const Case &c : cases) {
    // The set rows differ only in their last word, so that is the one to show.
    SCOPED_TRACE(c.args.back());
    cli::Result english = run_in(c.args, nullptr, {{"YSETTINGS_BACKEND", "memory"}});
    cli::Result german = run_in(c.args, "de", {{"YSETTINGS_BACKEND", "memory"}});
    EXPECT_EQ(english.status, c.status) << english.err;
    EXPECT_EQ(german.status, c.status) << german.err;
    EXPECT_NE((english.out + english.err).find(c.english), std::string::npos)
        << english.out << english.err;
    EXPECT_NE((german.out + german.err).find(c.german), std::string::npos)
        << german.out << german.err;
  }
}

}  // namespace
