// The bash completion scripts: each is sourced into a real bash, the line
// being edited is set up as bash sets it, the completion function runs, and
// its replies are compared. Candidates come from the built tools.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace {

struct Case {
  std::string line;     // the line up to the cursor
  std::string replies;  // expected COMPREPLY, each followed by '|', any order
};

std::string sorted_replies(const std::string &joined) {
  std::vector<std::string> replies;
  std::string reply;
  std::istringstream in(joined);
  while (std::getline(in, reply, '|')) replies.push_back(reply);
  std::sort(replies.begin(), replies.end());
  std::string out;
  for (const auto &r : replies) out += r + "|";
  return out;
}

bool built(const std::string &name) { return cli::file_exists(cli::tool(name)); }

// Runs the completion of `script` for each case in bash, with the tools on
// PATH, in `cwd`, with `env` added.
void expect_completions(const std::string &script, const std::vector<Case> &cases,
                        const std::string &cwd = "", cli::Options options = {}) {
  std::string path = std::string(YLEM_SOURCE_DIR) + "/data/completion/" + script;
  std::string program =
      "source '" + path + "' || exit 3\n"
      "COMP_LINE=$1; COMP_POINT=${#COMP_LINE}\n"
      "read -ra COMP_WORDS <<< \"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
      "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
      "spec=$(complete -p " + script + ") || exit 4\n"
      "function=${spec##*-F }; function=${function%% *}\n"
      "\"$function\" " + script + " \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      "printf '%s|' \"${COMPREPLY[@]}\"\n";
  options.env["PATH"] = std::string(YLEM_TOOL_DIR) + ":/usr/bin:/bin";
  options.cwd = cwd;
  for (const Case &c : cases) {
    cli::Result r = cli::run({"/bin/bash", "--norc", "-c", program, "bash", c.line}, options);
    EXPECT_EQ(r.status, 0) << c.line << ": " << r.err;
    std::string got = r.out == "|" ? "" : r.out;  // printf prints one '|' for no replies
    EXPECT_EQ(sorted_replies(got), sorted_replies(c.replies)) << c.line;
  }
}

// A working directory with a few files and directories to complete.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    cli::write_file(dir.file("app.yresource.xml"), "");
    cli::write_file(dir.file("notes.txt"), "");
    cli::run({"/bin/mkdir", dir.file("schemas"), dir.file("src")});
    cli::write_file(dir.file("src/menu.xml"), "");
  }
  cli::TempDir dir;
};

TEST_F(Files, CompileSchemas) {
  if (!built("ylem-compile-schemas")) GTEST_SKIP() << "ylem-compile-schemas not built";
  expect_completions("ylem-compile-schemas",
                     {
                         {"ylem-compile-schemas --",
                          "--help |--targetdir=|--strict |--dry-run |--allow-any-name |--schema-file=|"},
                         {"ylem-compile-schemas --s", "--strict |--schema-file=|"},
                         {"ylem-compile-schemas --targetdir=s", "schemas|src|"},
                         {"ylem-compile-schemas --targetdir ", "schemas|src|"},
                         {"ylem-compile-schemas ", "schemas|src|"},
                         {"ylem-compile-schemas --schema-file=", "app.yresource.xml|schemas|src|"},
                         {"ylem-compile-schemas --schema-file=src/", "src/menu.xml|"},
                     },
                     dir.path());
}

TEST_F(Files, CompileResources) {
  if (!built("ylem-compile-resources")) GTEST_SKIP() << "ylem-compile-resources not built";
  expect_completions("ylem-compile-resources",
                     {
                         {"ylem-compile-resources --generate",
                          "--generate |--generate-header |--generate-source |--generate-dependencies |"},
                         {"ylem-compile-resources --t", "--target=|"},
                         {"ylem-compile-resources --c", "--c-name=|"},
                         {"ylem-compile-resources --target=n", "notes.txt|"},
                         {"ylem-compile-resources --sourcedir=", "schemas|src|"},
                         {"ylem-compile-resources --sourcedir ", "schemas|src|"},
                         {"ylem-compile-resources --c-name=", ""},
                         {"ylem-compile-resources ", "app.yresource.xml|schemas|src|"},
                         {"ylem-compile-resources --generate src/", "src/menu.xml|"},
                     },
                     dir.path());
}

TEST_F(Files, Resource) {
  if (!built("yresource") || !built("ylem-compile-resources"))
    GTEST_SKIP() << "yresource or ylem-compile-resources not built";
  cli::write_file(dir.file("a.txt"), "a");
  cli::write_file(dir.file("b.txt"), "b");
  cli::write_file(dir.file("app.yresource.xml"),
                  "<yresources><yresource prefix='/org/app'>"
                  "<file alias='icons/a.txt'>a.txt</file><file alias='icons/b.txt'>b.txt</file>"
                  "<file>notes.txt</file></yresource></yresources>");
  cli::Options in_dir;
  in_dir.cwd = dir.path();
  cli::Result r = cli::run({cli::tool("ylem-compile-resources"), "app.yresource.xml"}, in_dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string commands = "help |sections |list |details |extract |";
  expect_completions("yresource",
                     {
                         {"yresource ", commands + "--section |"},
                         {"yresource de", "details |"},
                         {"yresource --section x ", commands},
                         {"yresource --section ", ""},
                         {"yresource help ", commands},
                         {"yresource list app.", "app.yresource|app.yresource.xml|"},
                         // A lone directory is entered at once.
                         {"yresource extract app.yresource ", "/org/app/icons/|/org/app/notes.txt |"},
                         {"yresource extract app.yresource /org/app/i", "/org/app/icons/a.txt |/org/app/icons/b.txt |"},
                         {"yresource extract app.yresource /org/app/", "/org/app/icons/|/org/app/notes.txt |"},
                         {"yresource --section x details app.yresource /org/app/icons/",
                          "/org/app/icons/a.txt |/org/app/icons/b.txt |"},
                         {"yresource list app.yresource /org/app/n", "/org/app/notes.txt |"},
                         {"yresource list app.yresource /org/app/notes.txt ", ""},
                         {"yresource list notes.txt /", ""},
                     },
                     dir.path());
  cli::Options home;
  home.env["HOME"] = dir.path();
  expect_completions("yresource", {{"yresource list ~/app.yresource /org/app/n", "/org/app/notes.txt |"}}, "",
                     home);
}

TEST(Completion, Settings) {
  if (!built("ysettings") || !built("ylem-compile-schemas"))
    GTEST_SKIP() << "ysettings or ylem-compile-schemas not built";
  cli::TempDir home;
  cli::Result r = cli::run({cli::tool("ylem-compile-schemas"), "--targetdir", home.path(),
                            std::string(YLEM_SOURCE_DIR) + "/data/schemas"});
  ASSERT_EQ(r.status, 0) << r.err;
  cli::Options options;
  options.env["XDG_DATA_HOME"] = home.file("data");
  options.env["XDG_DATA_DIRS"] = home.file("none");
  options.env["XDG_CONFIG_HOME"] = home.file("config");
  options.env["YSETTINGS_SCHEMA_DIR"] = std::nullopt;
  options.env["YSETTINGS_BACKEND"] = "memory";
  options.env["HOME"] = home.path();
  std::string sd = "ysettings --schemadir " + home.path() + " ";
  expect_completions(
      "ysettings",
      {
          {"ysettings list-re", "list-recursively |list-relocatable-schemas |"},
          {"ysettings --", "--version |--schemadir |"},
          {"ysettings help res", "reset |reset-recursively |"},
          {sd + "ra", "range |"},
          {sd + "--", ""},
          {sd + "get org.example.app", "org.example.app |org.example.app.profiles |"
                                       "org.example.app.window:|org.example.app.window-large:|"
                                       "org.example.app.profile:|"},
          // bash replaces only what follows the ':'.
          {sd + "get org.example.app.window:", ""},
          {sd + "get org.example.app ", "volume |color |style |mode |greeting |recent-files |timeout |"},
          {sd + "get org.example.app.window:/w/ ma", "maximized |"},
          {sd + "list-keys org.example.app ", ""},
          {sd + "set org.example.app color ", "red |green |blue |"},
          {sd + "set org.example.app mode m", "manual |"},
          {sd + "set org.example.app.window:/w/ maximized ", "true |false |"},
          {sd + "set org.example.app volume ", ""},
          {"ysettings get org.example.app ", ""},  // not installed without --schemadir
          {"ysettings --schemadir ~/ get org.example.app ti", "timeout |"},
      },
      "", options);
}

TEST(Completion, Application) {
  if (!built("yapplication")) GTEST_SKIP() << "yapplication not built";
  cli::TempDir home;
  cli::run({"/bin/mkdir", "-p", home.file("data/applications"), home.file("files")});
  cli::write_file(home.file("data/applications/org.example.viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true\n"
                  "DBusActivatable=true\nActions=zoom-in;quit;\n\n"
                  "[Desktop Action zoom-in]\nName=Zoom in\n\n[Desktop Action quit]\nName=Quit\n");
  cli::write_file(home.file("data/applications/org.example.plain.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Plain\nExec=true\n");
  cli::write_file(home.file("files/photo.png"), "");
  cli::Options options;
  options.env["XDG_DATA_HOME"] = home.file("data");
  options.env["XDG_DATA_DIRS"] = home.file("none");
  std::string commands = "help |version |list-apps |launch |action |list-actions |";
  expect_completions("yapplication",
                     {
                         {"yapplication ", commands},
                         {"yapplication list-", "list-apps |list-actions |"},
                         {"yapplication help l", "list-apps |launch |list-actions |"},
                         {"yapplication launch org.example.", "org.example.viewer |"},
                         {"yapplication list-actions ", "org.example.viewer |"},
                         {"yapplication action org.example.viewer ", "zoom-in |quit |"},
                         {"yapplication action org.example.viewer quit ", ""},
                         {"yapplication launch org.example.viewer ph", "photo.png|"},
                         {"yapplication version ", ""},
                     },
                     home.file("files"), options);
}

}  // namespace
