// `cmake --install` into a fresh prefix puts every file in place, and
// programs built against the installed files alone work: a test program on
// the framework under the installed ytester, and a program that embeds a
// resource bundle made by the installed ylem-compile-resources.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "private_bus.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names_in(const std::string &dir, const std::string &extension = "") {
  std::vector<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto &entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    if (extension.empty() || entry.path().extension() == extension) names.push_back(name);
  }
  return names;
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new cli::TempDir;
    install_ = new cli::Result(
        cli::run({YLEM_CMAKE_COMMAND, "--install", YLEM_BINARY_DIR, "--prefix", prefix_->path()}));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out << install_->err; }

  static std::string in_prefix(const std::string &relative) { return prefix_->path() + "/" + relative; }
  static std::string libdir() { return in_prefix(YLEM_INSTALL_LIBDIR); }
  static std::string pkgconfig_dir() { return libdir() + "/pkgconfig"; }

  // Only the prefix: no build tree, no system copy of our modules.
  static cli::Options installed_only(const std::string &cwd) {
    cli::Options options;
    options.cwd = cwd;
    options.env["PKG_CONFIG_PATH"] = pkgconfig_dir();
    options.env["PKG_CONFIG_LIBDIR"] = pkgconfig_dir();
    options.env["LD_LIBRARY_PATH"] = libdir();
    options.env["PATH"] = in_prefix("bin") + ":/usr/bin:/bin";
    return options;
  }

  static std::string pkg_config(const std::string &module, const cli::Options &options) {
    cli::Result r = cli::run({"/usr/bin/pkg-config", "--cflags", "--libs", module}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string flags = r.out;
    while (!flags.empty() && (flags.back() == '\n' || flags.back() == ' ')) flags.pop_back();
    return flags;
  }

  // Compiles with the shell so that the pkg-config output splits into words.
  static cli::Result compile(const std::string &command, const cli::Options &options) {
    return cli::run({"/bin/sh", "-c", std::string(YLEM_C_COMPILER) + " " YLEM_TEST_CFLAGS " " + command},
                    options);
  }

  static cli::TempDir *prefix_;
  static cli::Result *install_;
};

cli::TempDir *Installed::prefix_ = nullptr;
cli::Result *Installed::install_ = nullptr;

TEST_F(Installed, EveryFileIsInPlace) {
  // Each built tool, runnable from the prefix without help from the loader's
  // search path.
  for (const std::string &tool : names_in(YLEM_TOOL_DIR)) {
    SCOPED_TRACE(tool);
    std::string installed = in_prefix("bin/" + tool);
    ASSERT_TRUE(cli::file_exists(installed));
    cli::Options plain;
    plain.env["LD_LIBRARY_PATH"] = std::nullopt;
    cli::Result r = cli::run({installed, "--help"}, plain);
    EXPECT_EQ(r.err.find("error while loading shared libraries"), std::string::npos) << r.err;
    EXPECT_LT(r.status, 126) << r.err;
    EXPECT_TRUE(cli::file_exists(in_prefix(YLEM_INSTALL_MANDIR "/man1/" + tool + ".1")));
  }
  for (const char *lib : {"libylem.so", "libyobject.so", "libymodule.so", "libyio.so"})
    EXPECT_TRUE(cli::file_exists(libdir() + "/" + lib)) << lib;
  EXPECT_TRUE(cli::file_exists(in_prefix("include/ylem-2.0/ylem.h")));
  if (cli::file_exists(std::string(YLEM_SOURCE_DIR) + "/include/yio/yio.h")) {
    EXPECT_TRUE(cli::file_exists(in_prefix("include/ylem-2.0/yio/yio.h")));
  }
  if (fs::is_directory(std::string(YLEM_SOURCE_DIR) + "/data/pkgconfig")) {
    EXPECT_TRUE(cli::file_exists(pkgconfig_dir() + "/ylem-2.0.pc"));
    EXPECT_TRUE(cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc"));
  }
  for (const std::string &script : names_in(std::string(YLEM_SOURCE_DIR) + "/data/completion"))
    EXPECT_TRUE(cli::file_exists(in_prefix(YLEM_INSTALL_DATADIR "/bash-completion/completions/" + script)))
        << script;
  for (const std::string &po : names_in(std::string(YLEM_SOURCE_DIR) + "/po", ".po")) {
    std::string lang = fs::path(po).stem();
    EXPECT_TRUE(cli::file_exists(in_prefix(YLEM_INSTALL_DATADIR "/locale/" + lang + "/LC_MESSAGES/ylem20.mo")))
        << lang;
  }
}

// The installed tools find the installed catalogues, wherever the prefix is.
TEST_F(Installed, ToolsFindTheirCatalogues) {
  if (!cli::file_exists(in_prefix(YLEM_INSTALL_DATADIR "/locale/de/LC_MESSAGES/ylem20.mo")) ||
      !cli::file_exists(in_prefix("bin/ylem-compile-schemas")))
    GTEST_SKIP() << "no German catalogue or schema compiler installed";
  cli::Options german;
  german.env["LC_ALL"] = "C.UTF-8";
  german.env["LANGUAGE"] = "de";
  cli::Result r = cli::run({in_prefix("bin/ylem-compile-schemas")}, german);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Sie sollten genau einen Verzeichnisnamen angeben\n");
}

TEST_F(Installed, FrameworkProgramRunsUnderTheInstalledRunner) {
  if (!cli::file_exists(pkgconfig_dir() + "/ylem-2.0.pc")) GTEST_SKIP() << "no ylem-2.0 module installed";
  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  std::string flags = pkg_config("ylem-2.0", options);
  EXPECT_NE(flags.find(prefix_->path()), std::string::npos) << flags;
  cli::Result cc = compile("-o test-installed " INSTALL_FIXTURES "/framework-program.c " + flags, options);
  ASSERT_EQ(cc.status, 0) << cc.err;

  cli::Result r = cli::run({in_prefix("bin/ytester"), "--verbose", "-o", "report.xml", "./test-installed",
                            "-s", "/installed/failing"},
                           options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string report = cli::read_file(work.file("report.xml"));
  for (const char *piece : {"<testcase path=\"/installed/sum\"", "<testcase path=\"/installed/text\"",
                            "built from the installed header", "<testcase path=\"/installed/fixture\"",
                            "<testcase path=\"/installed/data\"", "https://bugs.example.org/42"})
    EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;

  // A case marked failed runs on and fails the program.
  r = cli::run({in_prefix("bin/ytester"), "-o", "failing.xml", "./test-installed", "-p", "/installed/failing"},
               options);
  EXPECT_NE(r.status, 0) << r.out << r.err;
  report = cli::read_file(work.file("failing.xml"));
  for (const char *piece : {"<testcase path=\"/installed/sum\" skipped=\"1\"/>",
                            "<testcase path=\"/installed/failing/marked\">", "result=\"failed\""})
    EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;
}

// The core library's C API, from the installed headers alone, in strict C99.
TEST_F(Installed, CoreApiProgramBuildsAndRuns) {
  if (!cli::file_exists(pkgconfig_dir() + "/ylem-2.0.pc")) GTEST_SKIP() << "no ylem-2.0 module installed";
  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  std::string flags = pkg_config("ylem-2.0", options);
  cli::Result cc = compile("-std=c99 -Wall -Wextra -Werror -pedantic -o core-api " INSTALL_FIXTURES
                           "/core-api-program.c " + flags, options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  cli::Result r = cli::run({work.file("core-api")}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  for (const char *line :
       {"(true, byte 0xc8, int16 -300, uint16 60000, -70000, uint32 4000000000, int64 -5000000000, "
        "uint64 10000000000, handle 3, 1.5, 'text', objectpath '/org/example', signature 'a{sv}')\n",
        "4-7:unknown keyword\n  [1, foo]\n      ^^^\n", "ok timeouts and idles ran until quit\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  for (const char *line : {"app-Message **: a logged message\n", "app-Message **: a va_list message\n",
                           "CRITICAL **: guarded: assertion 'value > 0' failed\n",
                           "hook: app:ERROR:", "explicit failure"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

TEST_F(Installed, ProgramEmbedsAResourceBundle) {
  if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc") ||
      !cli::file_exists(in_prefix("bin/ylem-compile-resources")))
    GTEST_SKIP() << "no yio-2.0 module or resource compiler installed";
  cli::TempDir work;
  cli::run({"/bin/mkdir", work.file("data")});
  cli::write_file(work.file("data/hello.txt"), "hello from an installed bundle");
  cli::write_file(work.file("data/packed.txt"), std::string(200, 'z'));
  cli::write_file(work.file("demo.yresource.xml"),
                  "<yresources>\n  <yresource prefix=\"/org/example/demo\">\n"
                  "    <file>hello.txt</file>\n"
                  "    <file alias=\"data/packed.txt\" compressed=\"true\">packed.txt</file>\n"
                  "  </yresource>\n</yresources>\n");
  cli::Options options = installed_only(work.path());
  for (const char *kind : {"--generate-source", "--generate-header"}) {
    std::string target = std::string("--target=demo-resources.") + (kind[11] == 's' ? "c" : "h");
    cli::Result r = cli::run({in_prefix("bin/ylem-compile-resources"), kind, "--c-name=demo",
                              "--sourcedir=data", target, "demo.yresource.xml"},
                             options);
    ASSERT_EQ(r.status, 0) << kind << ": " << r.err;
  }
  std::string flags = pkg_config("yio-2.0", options);
  cli::Result cc = compile(
      "-o demo -I. " INSTALL_FIXTURES "/resource-program.c demo-resources.c " + flags, options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  cli::Result r = cli::run({work.file("demo")}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "hello.txt: hello from an installed bundle\n"
                   "packed.txt: " + std::string(200, 'z') + "\n"
                   "child data/\nchild hello.txt\n");

  // The same bundle as a file, opened every other way the API offers.
  r = cli::run({in_prefix("bin/ylem-compile-resources"), "--sourcedir=data", "--target=demo.yresource",
                "demo.yresource.xml"},
               options);
  ASSERT_EQ(r.status, 0) << r.err;
  cc = compile("-std=c99 -Wall -Wextra -Werror -pedantic -o resource-api " INSTALL_FIXTURES
               "/resource-api-program.c " + flags, options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  r = cli::run({work.file("resource-api"), "demo.yresource"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
}

// The user guide's example programs, built as the guide builds them.
TEST_F(Installed, ExamplesBuildAndRun) {
  if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc") ||
      !cli::file_exists(in_prefix("bin/ylem-compile-resources")))
    GTEST_SKIP() << "no yio-2.0 module or resource compiler installed";
  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  const std::string examples = YLEM_SOURCE_DIR "/examples/";
  const std::string strict = "-std=c99 -Wall -Wextra -Werror -pedantic ";

  cli::Result r = cli::run({in_prefix("bin/ylem-compile-resources"),
                            "--sourcedir=" YLEM_SOURCE_DIR "/data/resources/example", "--generate-source",
                            "--c-name=app", "--target=app-res.c",
                            YLEM_SOURCE_DIR "/data/resources/example.yresource.xml"},
                           options);
  ASSERT_EQ(r.status, 0) << r.err;
  cli::Result cc = compile(strict + "-o resource-app " + examples + "resource-app.c app-res.c " +
                               pkg_config("yio-2.0", options), options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  r = cli::run({work.file("resource-app")}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, cli::read_file(YLEM_SOURCE_DIR "/data/resources/example/README.txt") +
                       "ui/main.ui\nui/style.css\n");

  cc = compile(strict + "-o test-app " + examples + "test-app.c " + pkg_config("ylem-2.0", options), options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  r = cli::run({in_prefix("bin/ytester"), "--keep-going", "-o", "report.xml", "./test-app"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string report = cli::read_file(work.file("report.xml"));
  for (const char *piece : {"<testcase path=\"/app/arithmetic\"", "<testcase path=\"/app/variant/text\"",
                            "the parser said: 0-6:"})
    EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;
}

// The README's user guide runs as written: pasted into bash at the top of the
// source tree, by a user whose home is empty, with a session bus.
TEST_F(Installed, UserGuideRunsAsWritten) {
  std::string readme = cli::read_file(YLEM_SOURCE_DIR "/README.md");
  std::size_t start = readme.find("```sh\n", readme.find("## User guide"));
  ASSERT_NE(start, std::string::npos);
  start += 6;
  std::size_t end = readme.find("```\n", start);
  ASSERT_NE(end, std::string::npos);

  cli::TempDir home, tree;
  for (const char *dir : {"data", "examples"})
    fs::create_directory_symlink(std::string(YLEM_SOURCE_DIR) + "/" + dir, tree.file(dir));
  fs::create_directory_symlink(YLEM_BINARY_DIR, tree.file("build"));
  cli::write_file(tree.file("guide.sh"), "set -euo pipefail\n" + readme.substr(start, end - start));

  std::string path = "/usr/bin:/bin";
  if (std::string(YLEM_TEST_CFLAGS).size()) {
    // Programs linked with instrumented libraries need the same instrumentation.
    cli::run({"/bin/mkdir", home.file("cc-wrapper")});
    cli::write_file(home.file("cc-wrapper/cc"), "#!/bin/sh\nexec " YLEM_C_COMPILER " " YLEM_TEST_CFLAGS " \"$@\"\n");
    fs::permissions(home.file("cc-wrapper/cc"), fs::perms::owner_all);
    path = home.file("cc-wrapper") + ":" + path;
  }
  cli::PrivateBus bus;
  cli::Options options = bus.options();
  options.cwd = tree.path();
  options.env["HOME"] = home.path();
  options.env["PATH"] = path;
  options.env["XDG_DATA_DIRS"] = home.file("no-system-data");
  for (const char *unset : {"XDG_DATA_HOME", "LD_LIBRARY_PATH", "PKG_CONFIG_PATH", "PKG_CONFIG_LIBDIR",
                            "YSETTINGS_SCHEMA_DIR", "YSETTINGS_BACKEND", "LANGUAGE", "LC_ALL"})
    options.env[unset] = std::nullopt;
  cli::Result r = cli::run({"/bin/bash", "guide.sh"}, options);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char *piece : {"\n70\n", "volume: 75\n", "An example application's embedded files.\n",
                            "org.example.viewer\n", "new-window\n", "/app/variant/text: OK\n"})
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out << r.err;
}

// Every function an installed header declares is called by a program built
// from the installed prefix (the fixtures here, the examples, or the code the
// installed generators write), so no public function ships untried.
TEST_F(Installed, EveryPublicFunctionIsUsedByAnInstalledProgram) {
  auto slurp = [](const fs::path &file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::regex comment(R"(/\*[\s\S]*?\*/)");
  const std::regex identifier(R"(\b[Yy]_[A-Za-z0-9_]+\b)");
  const std::regex declaration(R"((?:^|\n)[A-Za-z][^#;{}]*?\b(y_[a-z0-9_]+)\s*\()");
  const std::regex macro(R"(#define\s+(\w+)([^\n\\]|\\\n)*)");

  std::map<std::string, std::string> declared;  // function -> header
  std::map<std::string, std::string> macros;    // macro -> its body
  for (const auto &entry : fs::recursive_directory_iterator(in_prefix("include/ylem-2.0"))) {
    if (entry.path().extension() != ".h") continue;
    std::string text = std::regex_replace(slurp(entry.path()), comment, " ");
    for (std::sregex_iterator m(text.begin(), text.end(), macro), end; m != end; ++m)
      macros[(*m)[1]] = m->str();
    std::string code = std::regex_replace(text, std::regex(R"(#define([^\n\\]|\\\n)*)"), " ");
    for (std::sregex_iterator m(code.begin(), code.end(), declaration), end; m != end; ++m)
      declared.emplace((*m)[1], entry.path().filename());
  }
  ASSERT_FALSE(declared.empty());

  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  std::vector<fs::path> sources;
  for (const char *dir : {INSTALL_FIXTURES, YLEM_SOURCE_DIR "/examples"})
    if (fs::is_directory(dir))
      for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.path().extension() == ".c") sources.push_back(entry.path());
  // What the generators write calls the platform too.
  cli::run({"/bin/mkdir", work.file("data")});
  cli::write_file(work.file("data/a.txt"), "a");
  cli::write_file(work.file("r.yresource.xml"),
                  "<yresources><yresource prefix=\"/a\"><file>a.txt</file></yresource></yresources>");
  if (cli::file_exists(in_prefix("bin/ylem-compile-resources"))) {
    cli::run({in_prefix("bin/ylem-compile-resources"), "--generate-source", "--sourcedir=data",
              "--target=r.c", "r.yresource.xml"},
             options);
    sources.push_back(work.file("r.c"));
  }
  if (cli::file_exists(in_prefix("bin/ylem-genmarshal"))) {
    cli::write_file(work.file("all.list"),
                    "VOID:BOOLEAN,CHAR,UCHAR,INT,UINT,LONG,ULONG,INT64,UINT64,ENUM,FLAGS,FLOAT,DOUBLE,"
                    "STRING,PARAM,BOXED,POINTER,OBJECT,VARIANT\n"
                    "BOOLEAN:VOID\nCHAR:VOID\nUCHAR:VOID\nINT:VOID\nUINT:VOID\nLONG:VOID\nULONG:VOID\n"
                    "INT64:VOID\nUINT64:VOID\nENUM:VOID\nFLAGS:VOID\nFLOAT:VOID\nDOUBLE:VOID\n"
                    "STRING:VOID\nPARAM:VOID\nBOXED:VOID\nPOINTER:VOID\nOBJECT:VOID\nVARIANT:VOID\n");
    cli::Result r = cli::run({in_prefix("bin/ylem-genmarshal"), "--body", "--valist-marshallers",
                              "--prefix=all", "all.list"},
                             options);
    cli::write_file(work.file("all.c"), r.out);
    sources.push_back(work.file("all.c"));
  }

  std::set<std::string> used;
  std::vector<std::string> pending;
  for (const fs::path &source : sources) {
    std::string text = slurp(source);
    for (std::sregex_iterator m(text.begin(), text.end(), identifier), end; m != end; ++m)
      pending.push_back(m->str());
  }
  // A macro a program uses uses what the macro calls.
  while (!pending.empty()) {
    std::string name = pending.back();
    pending.pop_back();
    if (!used.insert(name).second) continue;
    auto body = macros.find(name);
    if (body == macros.end()) continue;
    for (std::sregex_iterator m(body->second.begin(), body->second.end(), identifier), end; m != end; ++m)
      pending.push_back(m->str());
  }
  for (const auto &[function, header] : declared)
    EXPECT_TRUE(used.count(function)) << function << " (" << header << ") is called by no installed program";
}

}  // namespace
