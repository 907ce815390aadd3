// Every built tool has an installed manual page that renders without a
// formatter warning and names every option and command the tool accepts and
// the environment variables it reads.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace {

namespace fs = std::filesystem;

struct Page {
  std::string tool;
  // Argument lists whose output (either stream) lists the tool's options
  // and, under "Commands:", its commands.
  std::vector<std::vector<std::string>> help_runs;
  // What the tool accepts without listing it in any help.
  std::vector<std::string> unlisted;
  // Environment variables the tool reads besides the locale ones.
  std::vector<std::string> environment = {};
};

const std::vector<Page> &pages() {
  static const std::vector<Page> table = {
      {"ylem-compile-schemas", {{"--help"}}, {"--schema-file", "-h", "--help"}},
      {"ylem-compile-resources",
       {{"--help"}},
       {"-h", "--help"},
       {"XMLLINT", "RASTKIT_PIXDATA", "TMPDIR"}},
      {"yresource", {{"help"}}, {"--section"}},
      {"ysettings",
       {{"help"}},
       {"--schemadir", "--version"},
       {"YSETTINGS_SCHEMA_DIR", "YSETTINGS_BACKEND", "YSETTINGS_LOCKS", "XDG_DATA_HOME",
        "XDG_DATA_DIRS", "XDG_CONFIG_HOME"}},
      {"ydbus",
       {{"help"},
        {"call", "--help"},
        {"emit", "--help"},
        {"introspect", "--help"},
        {"monitor", "--help"}},
       {"complete"},
       {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "XDG_RUNTIME_DIR"}},
      {"yapplication",
       {{"help"}},
       {},
       {"DESKTOP_STARTUP_ID", "DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "XDG_DATA_DIRS"}},
      {"yio-querymodules", {}, {}},
      {"ylem-genmarshal", {{"--help"}}, {"-?", "--prefix"}},
      {"ytester", {{"--help"}}, {"--test-arg", "--ytester-selftest", "-p", "-s", "-o", "--seed"}},
      {"yobject-query", {{"--help"}}, {"--help", "tree", "froots"}},
  };
  return table;
}

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// Whether `word` stands in `text` on its own, not as part of a longer word:
// "-p" in "-p=TESTPATH" counts, in "--prefix" it does not.
bool mentions(const std::string &text, const std::string &word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    bool starts = at == 0 || !is_word_char(text[at - 1]);
    size_t end = at + word.size();
    bool ends = end == text.size() || !is_word_char(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

// Options (words beginning with '-' after a blank, a comma or a bracket) and
// the first word of each line of a "Commands:" block.
std::set<std::string> listed_words(const std::string &help) {
  std::set<std::string> words;
  for (size_t i = 0; i + 1 < help.size(); ++i) {
    if (help[i] != '-') continue;
    char before = i == 0 ? ' ' : help[i - 1];
    if (!(std::isspace(static_cast<unsigned char>(before)) || before == ',' || before == '[' ||
          before == '('))
      continue;
    size_t end = i + 1;
    if (help[end] == '-') ++end;
    if (end >= help.size() || !std::isalpha(static_cast<unsigned char>(help[end]))) continue;
    while (end < help.size() && is_word_char(help[end])) ++end;
    words.insert(help.substr(i, end - i));
    i = end;
  }
  std::istringstream lines(help);
  std::string line;
  bool in_commands = false;
  while (std::getline(lines, line)) {
    if (line == "Commands:") {
      in_commands = true;
    } else if (line.empty()) {
      in_commands = false;
    } else if (in_commands) {
      std::istringstream first(line);
      std::string command;
      if (first >> command) words.insert(command);
    }
  }
  return words;
}

class ManPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new cli::TempDir;
    cli::Result r = cli::run({YLEM_CMAKE_COMMAND, "--install", YLEM_BINARY_DIR, "--prefix",
                              prefix_->path(), "--component", "man"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  static std::string page_path(const std::string &tool) {
    return prefix_->path() + "/" YLEM_MANDIR "/man1/" + tool + ".1";
  }
  // The page as a reader sees it, in plain ASCII; every formatter warning goes
  // to `warnings`.
  static std::string render(const std::string &page, std::string *warnings) {
    cli::Options options;
    options.env["MANWIDTH"] = "80";
    options.env["LC_ALL"] = "C";
    options.env["MANPAGER"] = "cat";
    options.env["PAGER"] = "cat";
    cli::Result r = cli::run({"/usr/bin/man", "--warnings=w", "-l", page}, options);
    EXPECT_EQ(r.status, 0) << page;
    *warnings = r.err;
    return r.out;
  }
  static cli::TempDir *prefix_;
};

cli::TempDir *ManPages::prefix_ = nullptr;

TEST_F(ManPages, EveryBuiltToolHasAPage) {
  std::set<std::string> known;
  for (const Page &p : pages()) known.insert(p.tool);
  for (const auto &entry : fs::directory_iterator(YLEM_TOOL_DIR)) {
    std::string tool = entry.path().filename();
    EXPECT_TRUE(known.count(tool)) << tool << " has no entry in the page table";
    EXPECT_TRUE(cli::file_exists(page_path(tool))) << tool << " has no installed page";
  }
}

TEST_F(ManPages, PagesRenderAndNameEveryOption) {
  int checked = 0;
  for (const Page &p : pages()) {
    if (!cli::file_exists(cli::tool(p.tool))) continue;  // not built yet
    ++checked;
    SCOPED_TRACE(p.tool);
    std::string warnings;
    std::string text = render(page_path(p.tool), &warnings);
    EXPECT_EQ(warnings, "");
    for (const char *section :
         {"NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"})
      EXPECT_TRUE(mentions(text, section)) << "no " << section << " section";
    for (const std::string &variable : p.environment)
      EXPECT_TRUE(mentions(text, variable)) << variable;
    EXPECT_TRUE(mentions(text, "YLEM_DEBUG"));

    std::set<std::string> accepted(p.unlisted.begin(), p.unlisted.end());
    for (const auto &args : p.help_runs) {
      std::vector<std::string> argv = {cli::tool(p.tool)};
      argv.insert(argv.end(), args.begin(), args.end());
      cli::Result r = cli::run(argv);
      std::set<std::string> listed = listed_words(r.out + r.err);
      EXPECT_FALSE(listed.empty()) << "nothing listed by " << args.front();
      accepted.insert(listed.begin(), listed.end());
    }
    for (const std::string &word : accepted) EXPECT_TRUE(mentions(text, word)) << word;
  }
  if (checked == 0) GTEST_SKIP() << "no tool built";
}

// The extraction above is what keeps the pages honest; make sure it finds
// what the help texts of the tools look like.
TEST(ManPageHelpWords, FindsOptionsAndCommands) {
  std::string help =
      "Usage:\n  tool [--section SECTION] COMMAND\n\nCommands:\n  help      Show\n  list-keys  "
      "List keys\n\nOptions:\n  -d, --dest=NAME   x\n  --stdinc, --nostdinc  y\n  -p=TESTPATH  z\n"
      "  -m {perf|slow}  w\n  not-an-option - dash\n";
  std::set<std::string> expected = {"--section", "help",       "list-keys", "-d", "--dest",
                                    "--stdinc",  "--nostdinc", "-p",        "-m"};
  EXPECT_EQ(listed_words(help), expected);
  EXPECT_TRUE(mentions("use -p=X here", "-p"));
  EXPECT_FALSE(mentions("use --prefix here", "-p"));
  EXPECT_FALSE(mentions("use --prefix here", "--pre"));
}

}  // namespace
