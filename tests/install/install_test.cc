// `cmake --install` into a fresh prefix puts every file in place, and
// programs built against the installed files alone work: a test program on
// the framework under the installed ytester, and a program that embeds a
// resource bundle made by the installed ylem-compile-resources.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "private-bus.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// Lists one directory level without recursing; subdirectories are returned like files.
// directory_iterator gives no fixed order, so callers must not depend on one. With an extension
// given, the leading dot is part of it: ".po" keeps "de.po" and drops "README".
std::vector<std::string> names_in(const std::string &dir, const std::string &extension = "") {
  std::vector<std::string> names;
  // The iterator's constructor throws on a path that is not there. Returning an empty list instead
  // lets a loop over an optional source directory, such as the translations, run zero times.
  if (!fs::is_directory(dir)) return names;
  for (const auto &entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    if (extension.empty() || entry.path().extension() == extension) names.push_back(name);
  }
  return names;
}

// The install runs once for a test suite and its tests share the prefix. Each derived fixture
// class is a suite of its own for GoogleTest and inherits SetUpTestSuite, so it installs again
// into a new directory. Tests should treat the prefix as read-only and do their writing in a work
// directory of their own, because a file changed in the prefix would be seen by the later tests of
// the suite.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory has to exist before the command line is built, since that reads
    // prefix_->path(). The result is kept instead of checked here, so that SetUp can report a
    // failed install, with its output, in each test that depends on it.
    prefix_ = new cli::TempDir;
    install_ = new cli::Result(
        cli::run({YLEM_CMAKE_COMMAND, "--install", YLEM_BINARY_DIR, "--prefix", prefix_->path()}));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  // A fatal failure in SetUp keeps GoogleTest from running the test body, so a failed install
  // shows up as its own error and not as a long list of missing files.
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out << install_->err; }

  // Joins by plain concatenation, so the argument must be relative: in_prefix("bin/ytester") gives
  // PREFIX/bin/ytester. The YLEM_INSTALL_* directory macros are passed in here too and have to be
  // relative to the prefix as well.
  static std::string in_prefix(const std::string &relative) {
    return prefix_->path() + "/" + relative;
  }
  static std::string libdir() { return in_prefix(YLEM_INSTALL_LIBDIR); }
  static std::string pkgconfig_dir() { return libdir() + "/pkgconfig"; }

  // Only the prefix: no build tree, no system copy of our modules.
  static cli::Options installed_only(const std::string &cwd) {
    cli::Options options;
    options.cwd = cwd;
    options.env["PKG_CONFIG_PATH"] = pkgconfig_dir();
    // PKG_CONFIG_PATH only adds directories in front of pkg-config's built-in ones, while
    // PKG_CONFIG_LIBDIR replaces the built-in ones. Without this line a module missing from the
    // prefix could be satisfied by a system copy and the test would still pass.
    options.env["PKG_CONFIG_LIBDIR"] = pkgconfig_dir();
    // Most test programs are linked without a run path, so the loader needs this to find the
    // installed shared libraries. Tests about programs that must manage without it set the entry
    // to nullopt.
    options.env["LD_LIBRARY_PATH"] = libdir();
    // The prefix comes first so that a bare tool name in a shell command, such as the `ysettings
    // set` in ExamplesBuildAndRun, reaches the installed tool. The system directories follow for
    // the compiler's helpers and the shell utilities.
    options.env["PATH"] = in_prefix("bin") + ":/usr/bin:/bin";
    return options;
  }

  // Returns the flags as one string meant for a shell command line. `module` may name several
  // modules separated by a space, as in "yobject-2.0 ymodule-2.0", since pkg-config splits its
  // arguments itself. A failure is recorded with EXPECT, because ASSERT cannot be used in a
  // function that returns a value; the caller then gets whatever was printed, usually nothing.
  static std::string pkg_config(const std::string &module, const cli::Options &options) {
    cli::Result r = cli::run({"/usr/bin/pkg-config", "--cflags", "--libs", module}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    // pkg-config ends its output with a newline. Inside a `sh -c` string a newline ends the
    // command, so anything a caller put after the flags would be run as a separate command.
    std::string flags = r.out;
    while (!flags.empty() && (flags.back() == '\n' || flags.back() == ' ')) flags.pop_back();
    return flags;
  }

  // Compiles with the shell so that the pkg-config output splits into words.
  static cli::Result compile(const std::string &command, const cli::Options &options) {
    // Adjacent literals are joined before the + operators apply, so YLEM_TEST_CFLAGS has to be a
    // string literal, though it may be empty. The command passes through the shell once: quoting
    // such as -DMODULE_TAG='"a"' loses its single quotes and reaches the compiler as a C string.
    // Relative output names land in options.cwd.
    return cli::run(
        {"/bin/sh", "-c", std::string(YLEM_C_COMPILER) + " " YLEM_TEST_CFLAGS " " + command},
        options);
  }

  // Builds the fixture program SOURCE strictly as C99 against the installed
  // `module` in `work` and runs it.
  static cli::Result build_and_run(const cli::TempDir &work, const std::string &module,
                                   const std::string &source) {
    // The caller owns `work` and must keep it until it has finished with the result, since the
    // program and any files it writes are in there. The same options serve pkg-config, the
    // compiler and the program, so all three see only the prefix.
    cli::Options options = installed_only(work.path());
    std::string flags = pkg_config(module, options);
    // The pkg-config flags come after the source file because linkers resolve from left to right:
    // a library named before the object that needs it may be dropped. With -Werror and -pedantic,
    // a warning raised in an installed header fails the build too.
    cli::Result cc =
        compile("-std=c99 -Wall -Wextra -Werror -pedantic -o program " INSTALL_FIXTURES "/" +
                    source + " " + flags,
                options);
    EXPECT_EQ(cc.status, 0) << cc.err;
    // The compiler's result is returned in place of the program's, so nothing is run that was not
    // built. EXPECT does not stop the calling test, which is why callers follow up with
    // ASSERT_FALSE(HasFailure()) before they read the output as the program's.
    if (cc.status != 0) return cc;
    return cli::run({work.file("program")}, options);
  }

  // Compiles the fixture NAME.yschema.xml into work/schemas and the fixture
  // program NAME-program.c into work/NAME, and returns the environment that
  // points the settings facility at work only (locks in work/locks).
  static cli::Options settings_environment(const cli::TempDir &work, const std::string &name) {
    // Prepares everything a settings fixture needs and returns the options to run it with.
    // Failures in here are non-fatal, so the caller has to check HasFailure() before it uses the
    // result.
    cli::Options options = installed_only(work.path());
    cli::run({"/bin/mkdir", work.file("schemas"), work.file("config"), work.file("data")});
    // The schema is copied because the compiler is given only this directory, with no separate
    // target, and YSETTINGS_SCHEMA_DIR then points at the same place. The fixtures directory is
    // left as it was.
    cli::write_file(work.file("schemas/" + name + ".yschema.xml"),
                    cli::read_file(INSTALL_FIXTURES "/" + name + ".yschema.xml"));
    cli::Result r = cli::run(
        {in_prefix("bin/ylem-compile-schemas"), "--strict", work.file("schemas")}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    options.env["YSETTINGS_SCHEMA_DIR"] = work.file("schemas");
    options.env["XDG_CONFIG_HOME"] = work.file("config");
    options.env["XDG_DATA_HOME"] = work.file("data");
    // Both the user and the system data directories lead to the same empty directory, so no schema
    // installed on the machine can stand in for the fixture's or add to it.
    options.env["XDG_DATA_DIRS"] = work.file("data");
    // Only the path is set here; no such file is created. A test that wants locked keys writes it
    // before starting the program, as SettingsApiProgramSharesValuesWithTheTool does.
    options.env["YSETTINGS_LOCKS"] = work.file("locks");
    // A backend chosen in the developer's environment must not leak in. With "memory", for
    // example, values would stay inside one process and ysettings could not read what the program
    // wrote.
    options.env["YSETTINGS_BACKEND"] = std::nullopt;
    // The program is named after the fixture: "settings-api" is built from settings-api-program.c,
    // and the test then runs work.file("settings-api").
    cli::Result cc =
        compile("-std=c99 -Wall -Wextra -Werror -pedantic -o " + name + " " + INSTALL_FIXTURES "/" +
                    name + "-program.c " + pkg_config("yio-2.0", options),
                options);
    EXPECT_EQ(cc.status, 0) << cc.err;
    return options;
  }

  // Static members are shared with the derived fixtures, which do not redeclare them. That works
  // because GoogleTest runs suites one after another, and SetUpTestSuite assigns both pointers
  // before any test of the suite uses them.
  static cli::TempDir *prefix_;
  static cli::Result *install_;
};

cli::TempDir *Installed::prefix_ = nullptr;
cli::Result *Installed::install_ = nullptr;

// The expected names are read from the build and source trees where possible, so a new tool,
// completion script or translation is checked without a change here. A fatal assertion inside the
// loop ends the whole test, not just the round for one tool.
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
    // The loader exits with 127 when a library is missing, and 126 and 127 are the shell's codes
    // for a program that cannot be executed or found. Any lower status is accepted, so a tool may
    // treat --help as it likes as long as it starts.
    EXPECT_LT(r.status, 126) << r.err;
    EXPECT_TRUE(cli::file_exists(in_prefix(YLEM_INSTALL_MANDIR "/man1/" + tool + ".1")));
  }
  for (const char *lib : {"libylem.so", "libyobject.so", "libymodule.so", "libyio.so"})
    EXPECT_TRUE(cli::file_exists(libdir() + "/" + lib)) << lib;
  EXPECT_TRUE(cli::file_exists(in_prefix("include/ylem-2.0/ylem.h")));
  // This header and the pkg-config files below are required only if the source tree has them;
  // ylem.h and ylem-object.h are required unconditionally.
  if (cli::file_exists(std::string(YLEM_SOURCE_DIR) + "/include/yio/yio.h")) {
    EXPECT_TRUE(cli::file_exists(in_prefix("include/ylem-2.0/yio/yio.h")));
  }
  if (fs::is_directory(std::string(YLEM_SOURCE_DIR) + "/data/pkgconfig")) {
    EXPECT_TRUE(cli::file_exists(pkgconfig_dir() + "/ylem-2.0.pc"));
    EXPECT_TRUE(cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc"));
    EXPECT_TRUE(cli::file_exists(pkgconfig_dir() + "/yobject-2.0.pc"));
  }
  EXPECT_TRUE(cli::file_exists(in_prefix("include/ylem-2.0/ylem-object.h")));
  for (const std::string &script : names_in(std::string(YLEM_SOURCE_DIR) + "/data/completion"))
    EXPECT_TRUE(
        cli::file_exists(in_prefix(YLEM_INSTALL_DATADIR "/bash-completion/completions/" + script)))
        << script;
  for (const std::string &po : names_in(std::string(YLEM_SOURCE_DIR) + "/po", ".po")) {
    // The stem of the file name is the language: "de.po" gives "de", so
    // locale/de/LC_MESSAGES/ylem20.mo is expected. The catalogue's own name is the same for each
    // language.
    std::string lang = fs::path(po).stem();
    EXPECT_TRUE(cli::file_exists(
        in_prefix(YLEM_INSTALL_DATADIR "/locale/" + lang + "/LC_MESSAGES/ylem20.mo")))
        << lang;
  }
}

// The installed tools find the installed catalogues, wherever the prefix is.
TEST_F(Installed, ToolsFindTheirCatalogues) {
  if (!cli::file_exists(in_prefix(YLEM_INSTALL_DATADIR "/locale/de/LC_MESSAGES/ylem20.mo")) ||
      !cli::file_exists(in_prefix("bin/ylem-compile-schemas")))
    GTEST_SKIP() << "no German catalogue or schema compiler installed";
  cli::Options german;
  // By gettext's convention LANGUAGE selects the translation but is ignored in the plain C locale,
  // so a different locale has to be named. One with UTF-8 does not depend on German locale data
  // being present on the machine.
  german.env["LC_ALL"] = "C.UTF-8";
  german.env["LANGUAGE"] = "de";
  // Calling the tool without a directory is the simplest way to get one fixed message: it fails at
  // once with status 1 and prints a single line. Comparing the whole of standard error also
  // catches untranslated text mixed in.
  cli::Result r = cli::run({in_prefix("bin/ylem-compile-schemas")}, german);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Sie sollten genau einen Verzeichnisnamen angeben\n");
}

TEST_F(Installed, FrameworkProgramRunsUnderTheInstalledRunner) {
  if (!cli::file_exists(pkgconfig_dir() + "/ylem-2.0.pc"))
    GTEST_SKIP() << "no ylem-2.0 module installed";
  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  std::string flags = pkg_config("ylem-2.0", options);
  // Shows that the module file describes the temporary prefix. If it still named the configured
  // one, the compile below could pick up headers from elsewhere on the machine.
  EXPECT_NE(flags.find(prefix_->path()), std::string::npos) << flags;
  cli::Result cc =
      compile("-o test-installed " INSTALL_FIXTURES "/framework-program.c " + flags, options);
  ASSERT_EQ(cc.status, 0) << cc.err;

  // The fixture has a group that fails on purpose. This run skips it with -s and must succeed; the
  // run further down selects only that group with -p and must not. The report path is relative, so
  // it lands in the work directory given as cwd.
  cli::Result r = cli::run({in_prefix("bin/ytester"), "--verbose", "-o", "report.xml",
                            "./test-installed", "-s", "/installed/failing"},
                           options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string report = cli::read_file(work.file("report.xml"));
  for (const char *piece :
       {"<testcase path=\"/installed/sum\"", "<testcase path=\"/installed/text\"",
        "built from the installed header", "<testcase path=\"/installed/fixture\"",
        "<testcase path=\"/installed/data\"", "https://bugs.example.org/42"})
    EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;

  // A case marked failed runs on and fails the program.
  r = cli::run({in_prefix("bin/ytester"), "-o", "failing.xml", "./test-installed", "-p",
                "/installed/failing"},
               options);
  EXPECT_NE(r.status, 0) << r.out << r.err;
  report = cli::read_file(work.file("failing.xml"));
  // The first piece is a complete, self-closed element: a case left out by -p still appears in the
  // report, marked as skipped, instead of vanishing from it.
  for (const char *piece : {"<testcase path=\"/installed/sum\" skipped=\"1\"/>",
                            "<testcase path=\"/installed/failing/marked\">", "result=\"failed\""})
    EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;
}

// The core library's C API, from the installed headers alone, in strict C99.
TEST_F(Installed, CoreApiProgramBuildsAndRuns) {
  if (!cli::file_exists(pkgconfig_dir() + "/ylem-2.0.pc"))
    GTEST_SKIP() << "no ylem-2.0 module installed";
  cli::TempDir work;
  cli::Result r = build_and_run(work, "ylem-2.0", "core-api-program.c");
  // build_and_run reports a failed compile without ending this test. Stopping here keeps the
  // compiler's output from being judged as the program's by the checks below.
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  // The numbers are picked so that a wrong width or sign shows: uint16 60000 is above 32767,
  // uint32 4000000000 above 2147483647, and int64 -5000000000 does not fit in 32 bits. In the
  // parse error, 4-7 is the range of "foo" in "[1, foo]" with the end excluded, so three carets
  // stand under it, after two columns of indent and four of text.
  for (const char *line :
       {"(true, byte 0xc8, int16 -300, uint16 60000, -70000, uint32 4000000000, int64 -5000000000, "
        "uint64 10000000000, handle 3, 1.5, 'text', objectpath '/org/example', signature "
        "'a{sv}')\n",
        "4-7:unknown keyword\n  [1, foo]\n      ^^^\n", "ok timeouts and idles ran until quit\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Log lines and assertion reports are looked for on standard error, as pieces and not as a full
  // comparison. The text around them, such as a process id, differs between runs.
  for (const char *line :
       {"app-Message **: a logged message\n", "app-Message **: a va_list message\n",
        "CRITICAL **: guarded: assertion 'value > 0' failed\n",
        "hook: app:ERROR:", "explicit failure"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

// Marshallers written by the installed generator for every type of its type
// table, in argument and in return position, run inside the installed object
// system's signals, through the C and through the va_list marshallers.
TEST_F(Installed, GeneratedMarshallersRunInSignals) {
  if (!cli::file_exists(pkgconfig_dir() + "/yobject-2.0.pc") ||
      !cli::file_exists(in_prefix("bin/ylem-genmarshal")))
    GTEST_SKIP() << "no yobject-2.0 module or marshaller generator installed";
  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  const std::string list = INSTALL_FIXTURES "/object-signatures.list";
  for (const char *kind : {"--header", "--body"}) {
    cli::Result r = cli::run({in_prefix("bin/ylem-genmarshal"), kind, "--prefix=test_marshal",
                              "--valist-marshallers", list},
                             options);
    ASSERT_EQ(r.status, 0) << kind << ": " << r.err;
    // The generator writes to standard output, so the test stores it. Index 2 is the first letter
    // after the dashes: 'h' in "--header" makes marshal.h, and 'b' in "--body" makes marshal.c.
    cli::write_file(work.file(kind[2] == 'h' ? "marshal.h" : "marshal.c"), r.out);
  }
  std::string flags = pkg_config("yobject-2.0", options);
  // The generated va_list marshallers leave some of their parameters unused.
  cli::Result body = compile(
      "-std=c99 -Wall -Wextra -Werror -Wno-unused-parameter -I. "
      "-include marshal.h -c marshal.c -o marshal.o " +
          flags,
      options);
  ASSERT_EQ(body.status, 0) << body.err;
  // The program is compiled with -pedantic while the generated body above is not, so the two are
  // built separately and joined through marshal.o. -I. lets the program find the generated header
  // in the work directory.
  cli::Result cc =
      compile("-std=c99 -Wall -Wextra -Werror -pedantic -I. -o object-program " INSTALL_FIXTURES
              "/object-program.c marshal.o " +
                  flags,
              options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  cli::Result r = cli::run({work.file("object-program")}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  // The absence of "FAILED" alone would also hold for a program that stopped early. These two
  // lines show that the va_list part was reached and that the run got to its end.
  EXPECT_NE(r.out.find("va_list marshallers: results checked\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("all checks passed\n"), std::string::npos) << r.out;
}

// The object system as an application uses it, including handlers that
// disconnect themselves, emit again or finalise the instance, and broken
// preconditions that must be reported and change nothing.
TEST_F(Installed, ObjectApiProgramBuildsAndRuns) {
  if (!cli::file_exists(pkgconfig_dir() + "/yobject-2.0.pc"))
    GTEST_SKIP() << "no yobject-2.0 module installed";
  cli::TempDir work;
  cli::Result r = build_and_run(work, "yobject-2.0", "object-api-program.c");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Standard output is compared whole, so a section that is missing, repeated or out of order
  // fails the test. The reports on standard error are only searched for.
  EXPECT_EQ(r.out,
            "ok types and objects\nok values and parameter specifications\nok closures\n"
            "ok standard marshallers\nok signals\nall checks passed\n");
  // Each piece is the report of a broken precondition that the program provokes. Since the exit
  // status above has to be 0, these misuses must be reported without ending the process.
  for (const char *report :
       {"cannot register existing type 'Widget'",
        "cannot create an instance of abstract type 'YObject'",
        "y_value_set_double: assertion 'holds(value, Y_TYPE_DOUBLE)' failed",
        "y_signal_emit_valist: assertion 'Y_IS_OBJECT(instance)' failed",
        "y_signal_emit_valist: signal id '9999' is invalid",
        "y_signal_emit_by_name: signal 'no-such-signal' is invalid for type 'Widget'",
        "signal 'clicked' does not take the detail in 'clicked::detail'",
        "y_signal_emitv: argument 1 of signal 'clicked' holds a 'ychararray' value, not 'yint'",
        "y_object_unref: assertion 'Y_IS_OBJECT(object)' failed"})
    EXPECT_NE(r.err.find(report), std::string::npos) << report << "\n" << r.err;
}

// Every installed header compiles alone as strict C99 and as C++ with every
// warning an error, and yio/yio.h alone brings the layers below it: the main
// loop, variant values, the logger and the object system.
TEST_F(Installed, EveryHeaderCompilesAloneAsCAndCxx) {
  if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc"))
    GTEST_SKIP() << "no yio-2.0 module installed";
  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  std::string flags = pkg_config("yio-2.0", options);
  std::string include_dir = in_prefix("include/ylem-2.0");
  // Each entry becomes one small program. The map is ordered by name, so runs go through the
  // headers in the same order, and the name appears in the trace when a compile fails.
  std::map<std::string, std::string> uses;  // a name for the case -> the source
  for (const auto &entry : fs::recursive_directory_iterator(include_dir))
    if (entry.path().extension() == ".h") {
      // The path relative to the include directory is what an application writes between the angle
      // brackets: PREFIX/include/ylem-2.0/yio/yio.h becomes "yio/yio.h".
      std::string header = fs::relative(entry.path(), include_dir);
      uses[header] = "#include <" + header + ">\nint main(void) { return 0; }\n";
    }
  // Guards the loop below against passing on an almost empty include directory. The extra case is
  // added afterwards, so it does not count towards the ten.
  ASSERT_GE(uses.size(), 10u);
  uses["the umbrella"] =
      "#include <yio/yio.h>\n"
      "int main(void) {\n"
      "  YMainLoop *loop = y_main_loop_new(NULL, FALSE);\n"
      "  YVariant *v = y_variant_ref_sink(y_variant_new_int32(1));\n"
      "  YType t = Y_TYPE_OBJECT;\n"
      "  y_log(\"app\", Y_LOG_LEVEL_DEBUG, \"%s %d\", y_type_name(t), y_variant_get_int32(v));\n"
      "  y_variant_unref(v);\n"
      "  y_main_loop_unref(loop);\n"
      "  return 0;\n"
      "}\n";
  for (const auto &[name, source] : uses) {
    SCOPED_TRACE(name);
    // The same file is overwritten for each case, which works because the compiles run one after
    // another.
    cli::write_file(work.file("use.c"), source);
    // The file ends in .c, so the C++ compiler needs -x c++ to treat it as C++. This test builds
    // its own command instead of calling compile(), which would use the C compiler for both.
    for (const std::string &compiler : {std::string(YLEM_C_COMPILER) + " -std=c99",
                                        std::string(YLEM_CXX_COMPILER) + " -x c++ -std=c++17"}) {
      cli::Result r =
          cli::run({"/bin/sh", "-c",
                    compiler + " -Wall -Wextra -Werror -pedantic -c use.c -o use.o " + flags},
                   options);
      EXPECT_EQ(r.status, 0) << compiler << "\n" << r.err;
    }
  }
}

// Modules built against the installed yio-2.0, found through the cache
// that the installed yio-querymodules writes.
class InstalledModules : public Installed {
 protected:
  // Runs before each test of this suite, so each one has an empty module directory, an empty
  // marker directory and a freshly built module-app. GTEST_SKIP and the assertions return from
  // SetUp, and GoogleTest then leaves out the test body.
  void SetUp() override {
    Installed::SetUp();
    if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc") ||
        !cli::file_exists(in_prefix("bin/yio-querymodules")))
      GTEST_SKIP() << "no yio-2.0 module or yio-querymodules installed";
    options_ = installed_only(work_.path());
    // Names the directory in which the modules leave a trace of being loaded and unloaded.
    // marker() reads these files back, which is how the tests tell a module that was loaded from
    // one that was only listed in a cache.
    options_.env["YIO_TEST_MARKERS"] = work_.file("markers");
    flags_ = pkg_config("yio-2.0", options_);
    cli::run({"/bin/mkdir", work_.file("markers"), work_.file("mods")});
    cli::Result cc =
        compile("-std=c99 -Wall -Wextra -Werror -pedantic -o module-app " INSTALL_FIXTURES
                "/module-app.c " +
                    flags_,
                options_);
    ASSERT_EQ(cc.status, 0) << cc.err;
  }

  // Builds test-module.c with the given settings as DIR/libNAME.so.
  void build_module(const std::string &dir, const std::string &name, const std::string &defines) {
    // `defines` is pasted into a shell command and so carries its own quoting. An ASSERT in a
    // helper returns only from the helper; callers wrap the call in ASSERT_NO_FATAL_FAILURE so
    // that the test stops as well.
    cli::Result cc =
        compile("-std=c99 -Wall -Wextra -Werror -shared -fPIC " + defines + " -o " + dir + "/lib" +
                    name + ".so " INSTALL_FIXTURES "/test-module.c " + flags_,
                options_);
    ASSERT_EQ(cc.status, 0) << name << ": " << cc.err;
  }

  // Puts the path of the built program in front of the arguments. All runs share options_, so the
  // marker directory and the library path are the same each time.
  cli::Result app(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {work_.file("module-app")};
    argv.insert(argv.end(), args.begin(), args.end());
    return cli::run(argv, options_);
  }

  // Returns an empty string when the file does not exist, so comparing with "" means that the
  // event did not happen. The file holds one line for each event: "loaded\nloaded\n" stands for
  // two loads.
  std::string marker(const std::string &tag, const char *what) {
    std::string path = work_.file("markers/module-" + tag + "." + what);
    return cli::file_exists(path) ? cli::read_file(path) : "";
  }

  // Markers outlive the process that wrote them, so a test with several runs has to clear them in
  // between, or a load from an earlier run would be taken for one of the next.
  void clear_markers() {
    // names_in returns a finished list, so the files are not removed while a directory iterator is
    // still walking over them.
    for (const std::string &name : names_in(work_.file("markers")))
      fs::remove(work_.file("markers/" + name));
  }

  // Runs the installed tool over a module directory. The test then finds the result in that
  // directory as yiomodule.cache.
  cli::Result query(const std::string &dir) {
    return cli::run({in_prefix("bin/yio-querymodules"), dir}, options_);
  }

  cli::TempDir work_;
  cli::Options options_;
  std::string flags_;
};

TEST_F(InstalledModules, CacheLoadsAModuleOnlyWhenItsPointIsAsked) {
  std::string mods = work_.file("mods");
  // The tag decides the names: "a" gives the point "point-a" and the extension "thing-a". Module a
  // gets priority 7 and module b none, so b later shows the default of 10.
  ASSERT_NO_FATAL_FAILURE(build_module(mods, "module-a", "-DMODULE_TAG='\"a\"' -DPRIORITY=7"));
  ASSERT_NO_FATAL_FAILURE(build_module(mods, "module-b", "-DMODULE_TAG='\"b\"'"));
  ASSERT_EQ(query(mods).status, 0);
  std::string cache = cli::read_file(mods + "/yiomodule.cache");
  // A cache line is the file name, a colon and a space, then the extension points offered. The
  // lookup of modules relies on this text, and the next test writes damaged versions of it by
  // hand.
  EXPECT_NE(cache.find("libmodule-a.so: point-a\n"), std::string::npos) << cache;
  EXPECT_NE(cache.find("libmodule-b.so: point-b\n"), std::string::npos) << cache;

  cli::Result r = app({"scan", mods, "point-a", "point-b"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "thing-a 7 ModuleThing-a instance\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(marker("a", "loaded"), "loaded\n");
  // This is the point of the cache: the file of module b was known from its line and not opened.
  // The program's output alone could not show this, since b would be loaded silently.
  EXPECT_EQ(marker("b", "loaded"), "") << "module b was loaded though nothing asked for point-b";

  // Without a cache every module loads at once.
  clear_markers();
  fs::remove(mods + "/yiomodule.cache");
  r = app({"scan", mods, "point-a", "point-b"});
  EXPECT_EQ(r.out, "thing-a 7 ModuleThing-a instance\n");
  EXPECT_EQ(marker("a", "loaded"), "loaded\n");
  EXPECT_EQ(marker("b", "loaded"), "loaded\n");

  // A module newer than the cache loads at once; its line is not trusted.
  clear_markers();
  ASSERT_EQ(query(mods).status, 0);
  // The module's time is set relative to that of the cache and not to the clock. Both files may
  // have been written within the same tick of the file system, and five seconds put the order
  // beyond doubt.
  fs::last_write_time(mods + "/libmodule-b.so",
                      fs::last_write_time(mods + "/yiomodule.cache") + std::chrono::seconds(5));
  r = app({"scan", mods, "point-a", "point-b"});
  EXPECT_EQ(r.out, "thing-a 7 ModuleThing-a instance\n");
  EXPECT_EQ(marker("b", "loaded"), "loaded\n");

  // Loading every module.
  clear_markers();
  r = app({"load-all", mods, "point-b", "point-a"});
  // The first line is the number of modules loaded. The second shows priority 10 for module b,
  // which was built without a PRIORITY setting.
  EXPECT_EQ(r.out, "loaded 2\nthing-b 10 ModuleThing-b instance\n");
}

// Each case puts the good module a next to one kind of damage. The program must still exit with 0
// and print the line for a, so one bad entry may not stop the rest of the directory from being
// used.
TEST_F(InstalledModules, DamagedCachesAndBadModulesAreSkipped) {
  std::string base = work_.file("base");
  // Module e here is a real, loadable module. The second case refers to it from a sibling
  // directory as ../elsewhere/libmodule-e.so, a path that does resolve, so only the check of the
  // name in the cache keeps it from being loaded.
  std::string elsewhere = work_.file("elsewhere");
  cli::run({"/bin/mkdir", base, elsewhere});
  ASSERT_NO_FATAL_FAILURE(build_module(base, "module-a", "-DMODULE_TAG='\"a\"'"));
  ASSERT_NO_FATAL_FAILURE(build_module(elsewhere, "module-e", "-DMODULE_TAG='\"e\"'"));
  // One row of the table. In these rows either `cache` or `extra` is set, so the expected warning
  // has a single cause. A null `extra` adds no module, and any text other than "junk" is passed to
  // build_module as compiler settings.
  struct Case {
    const char *name;
    const char *cache;  // null: no cache
    const char *extra;  // a bad module to add: its settings, or "junk" for a text file
    const char *warning;
  } cases[] = {
      {"missing file", "libgone.so: point-a\nlibmodule-a.so: point-a\n", nullptr,
       "'libgone.so' is not a module of the directory"},
      {"path outside", "../elsewhere/libmodule-e.so: point-a\nlibmodule-a.so: point-a\n", nullptr,
       "'../elsewhere/libmodule-e.so' is not a module file name of the directory"},
      {"garbage line", "garbage\nlibmodule-a.so: point-a\n", nullptr,
       "no ': ' after the module name"},
      {"listed twice", "libmodule-a.so: point-a\nlibmodule-a.so: point-b\n", nullptr,
       "is listed twice"},
      {"not a shared object", nullptr, "junk", "Failed to load module"},
      {"no load function", nullptr, "-DMODULE_TAG='\"n\"' -DNO_LOAD", "has no y_io_module_load"},
      {"type registered twice", nullptr, "-DMODULE_TAG='\"t\"' -DREGISTER_TWICE",
       "cannot register existing type 'ModuleThing-t'"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a directory of its own, numbered in table order from case0, so a cache or a
    // bad module from one case cannot affect the next.
    std::string dir = work_.file("case" + std::to_string(n++));
    fs::create_directory(dir);
    fs::copy_file(base + "/libmodule-a.so", dir + "/libmodule-a.so");
    if (c.extra && std::string(c.extra) == "junk") {
      cli::write_file(dir + "/libjunk.so", "not a shared object\n");
    } else if (c.extra) {
      ASSERT_NO_FATAL_FAILURE(build_module(dir, "extra", c.extra));
    }
    if (c.cache) {
      cli::write_file(dir + "/yiomodule.cache", c.cache);
      // The cache must not be older than the modules it lists.
      fs::last_write_time(dir + "/yiomodule.cache",
                          fs::last_write_time(dir + "/libmodule-a.so") + std::chrono::seconds(5));
    }
    clear_markers();
    // point-n and point-t belong to the two bad modules built with the tags "n" and "t". Asking
    // for them as well means that an extension they managed to offer would appear in the output
    // and break the comparison.
    cli::Result r = app({"scan", dir, "point-a", "point-b", "point-n", "point-t"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "thing-a 10 ModuleThing-a instance\n");
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    // Only the path case could load module e, but checking it each time costs nothing, and the
    // markers were cleared just before the run.
    EXPECT_EQ(marker("e", "loaded"), "") << "a module outside the directory was loaded";
  }

  // Two modules offering the same extension name: the second is refused.
  std::string dup = work_.file("dup");
  fs::create_directory(dup);
  fs::copy_file(base + "/libmodule-a.so", dup + "/libmodule-a.so");
  ASSERT_NO_FATAL_FAILURE(
      build_module(dup, "module-d", "-DMODULE_TAG='\"d\"' -DEXTENSION_NAME='\"thing-d\"'"));
  // The tag differs, so the type and the marker file differ too, while the point and the extension
  // name are forced to those of module d. The clash is therefore about the extension name alone.
  ASSERT_NO_FATAL_FAILURE(build_module(dup, "module-d2",
                                       "-DMODULE_TAG='\"d2\"' -DPOINT_NAME='\"point-d\"' "
                                       "-DEXTENSION_NAME='\"thing-d\"' -DPRIORITY=3"));
  cli::Result r = app({"load-all", dup, "point-d", "point-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("already has an extension named 'thing-d'"), std::string::npos) << r.err;
  // Three modules count as loaded although one extension was refused: the refusal concerns the
  // extension and not its module. The output is searched and not compared whole, so the test does
  // not fix which of the two modules comes first.
  EXPECT_NE(r.out.find("loaded 3\n"), std::string::npos) << r.out;
}

TEST_F(InstalledModules, ModuleObjectsAndPlainModules) {
  std::string mods = work_.file("mods");
  ASSERT_NO_FATAL_FAILURE(build_module(mods, "module-a", "-DMODULE_TAG='\"a\"'"));
  cli::Result r = app({"use", mods + "/libmodule-a.so"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The three lines are the results of two uses in a row and of a third after the module was
  // unloaded. The markers below tell the loads apart.
  EXPECT_EQ(r.out, "filename ok\nuse 1\nuse 1\nuse 1\n");
  // Two uses load once and the last unuse unloads; a use after that loads
  // the module again.
  EXPECT_EQ(marker("a", "loaded"), "loaded\nloaded\n");
  // Two loads match two unloads, so the module is also unloaded after the third use. A use count
  // that leaked would leave only one line here.
  EXPECT_EQ(marker("a", "unloaded"), "unloaded\nunloaded\n");

  // The same file is now opened through the plain module interface. "missing 0 with a reason"
  // means that looking up an absent symbol fails and gives an error text.
  r = app({"ymodule", mods + "/libmodule-a.so"});
  EXPECT_EQ(r.out, "name ok\nquery 1\nmissing 0 with a reason\nclose 1\n");
  // The name looks like a shared library but the content is plain text, so the failure comes from
  // opening the file and not from a missing path.
  cli::write_file(mods + "/libjunk.so", "text");
  r = app({"ymodule", mods + "/libjunk.so"});
  EXPECT_EQ(r.out, "open failed: with a reason\n");
}

TEST_F(Installed, ProgramEmbedsAResourceBundle) {
  if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc") ||
      !cli::file_exists(in_prefix("bin/ylem-compile-resources")))
    GTEST_SKIP() << "no yio-2.0 module or resource compiler installed";
  cli::TempDir work;
  cli::run({"/bin/mkdir", work.file("data")});
  cli::write_file(work.file("data/hello.txt"), "hello from an installed bundle");
  // A run of 200 equal characters compresses well, so the packed form differs clearly from the
  // original. The program must print all 200 again, which shows that the data is unpacked when it
  // is read.
  cli::write_file(work.file("data/packed.txt"), std::string(200, 'z'));
  // The alias puts packed.txt under data/ inside the bundle although the file lies directly in the
  // source directory. That is why the listing expected below has a child "data/" beside
  // "hello.txt".
  cli::write_file(work.file("demo.yresource.xml"),
                  "<yresources>\n  <yresource prefix=\"/org/example/demo\">\n"
                  "    <file>hello.txt</file>\n"
                  "    <file alias=\"data/packed.txt\" compressed=\"true\">packed.txt</file>\n"
                  "  </yresource>\n</yresources>\n");
  cli::Options options = installed_only(work.path());
  for (const char *kind : {"--generate-source", "--generate-header"}) {
    // Index 11 is the first letter after "--generate-": 's' in "--generate-source" gives
    // demo-resources.c, and 'h' in "--generate-header" gives demo-resources.h.
    std::string target = std::string("--target=demo-resources.") + (kind[11] == 's' ? "c" : "h");
    cli::Result r = cli::run({in_prefix("bin/ylem-compile-resources"), kind, "--c-name=demo",
                              "--sourcedir=data", target, "demo.yresource.xml"},
                             options);
    ASSERT_EQ(r.status, 0) << kind << ": " << r.err;
  }
  std::string flags = pkg_config("yio-2.0", options);
  // The generated source is compiled into the program itself, so the bundle travels inside the
  // executable and no resource file is needed when it runs.
  cli::Result cc = compile(
      "-o demo -I. " INSTALL_FIXTURES "/resource-program.c demo-resources.c " + flags, options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  cli::Result r = cli::run({work.file("demo")}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "hello.txt: hello from an installed bundle\n"
            "packed.txt: " +
                std::string(200, 'z') +
                "\n"
                "child data/\nchild hello.txt\n");

  // The same bundle as a file, opened every other way the API offers.
  r = cli::run({in_prefix("bin/ylem-compile-resources"), "--sourcedir=data",
                "--target=demo.yresource", "demo.yresource.xml"},
               options);
  // Without a --generate option the tool writes the bundle as a binary file. The second program
  // gets its name as an argument and finds it because it runs in the work directory.
  ASSERT_EQ(r.status, 0) << r.err;
  cc = compile("-std=c99 -Wall -Wextra -Werror -pedantic -o resource-api " INSTALL_FIXTURES
               "/resource-api-program.c " +
                   flags,
               options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  r = cli::run({work.file("resource-api"), "demo.yresource"}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
}

// Settings as an application uses them: the defaults of every key type,
// writes (refused ones store nothing), and "changed" for the program's own
// writes and for `ysettings set` run by another process while the program's
// main loop runs; ysettings then reads what the program wrote.
TEST_F(Installed, SettingsApiProgramSharesValuesWithTheTool) {
  if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc") ||
      !cli::file_exists(in_prefix("bin/ysettings")) ||
      !cli::file_exists(in_prefix("bin/ylem-compile-schemas")))
    GTEST_SKIP() << "no yio-2.0 module or settings tools installed";
  cli::TempDir work;
  cli::Options options = settings_environment(work, "settings-api");
  ASSERT_FALSE(HasFailure());
  // The lock has to be in place before the program starts, because the program also tests writes
  // that are refused. The file lists full key paths, one to a line.
  cli::write_file(work.file("locks"), "/org/test/api/panel/width\n");
  cli::Result r;

  // The first argument tells the program which backend to expect. "keyfile" is the run that leaves
  // values on disk for ysettings to read below.
  r = cli::run({work.file("settings-api"), "keyfile", work.file("schemas")}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "ok defaults of every key type\nok own writes are announced\n"
            "ok writes, refused writes store nothing\nok delayed writes\nok children and paths\n"
            "ok schema sources, schemas and keys\nok another process's write\nall checks passed\n");
  for (const char *report :
       {"settings schema 'org.test.missing' is not installed",
        "settings schema 'org.test.api.panel' is relocatable",
        "settings schema 'org.test.api' has the fixed path '/org/test/api/', not "
        "'/org/test/elsewhere/'",
        "value for key 'volume' in schema 'org.test.api' does not fit the key",
        "3 is not a value of the enumerated type of key 'shape'",
        "key 'volume' in schema 'org.test.api' is not of type 's'"})
    EXPECT_NE(r.err.find(report), std::string::npos) << report << "\n" << r.err;

  // Values in the text form that ysettings prints, with a type prefix where the text alone would
  // be read as another type: 3000000000 is above 2147483647 and is shown as uint32.
  const std::map<std::string, std::string> written = {{"volume", "64\n"},
                                                      {"shape", "'star'\n"},
                                                      {"options", "['quiet', 'safe']\n"},
                                                      {"count", "uint32 3000000000\n"},
                                                      {"title", "'Held'\n"},
                                                      {"mode", "'manual'\n"}};
  // The program has ended by now, so each value the tool prints must come from stored data and not
  // from a running process.
  for (const auto &[key, value] : written) {
    r = cli::run({in_prefix("bin/ysettings"), "get", "org.test.api", key}, options);
    EXPECT_EQ(r.out, value) << key << ": " << r.err;
  }

  // The memory backend announces the program's own writes and keeps them to
  // the process.
  options.env["YSETTINGS_BACKEND"] = "memory";
  r = cli::run({work.file("settings-api"), "memory", work.file("schemas")}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "ok defaults of every key type\nok own writes are announced\nall checks passed\n");
  options.env["YSETTINGS_BACKEND"] = std::nullopt;
  // The backend setting has been removed again, so the tool reads the stored file. It must still
  // say 64, the value from the first run: the memory run wrote nothing that outlived it.
  r = cli::run({in_prefix("bin/ysettings"), "get", "org.test.api", "volume"}, options);
  EXPECT_EQ(r.out, "64\n") << r.err;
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

  // The target is a relative name, so the generated source lands in the work directory while the
  // description and the data are read from the source tree.
  cli::Result r = cli::run({in_prefix("bin/ylem-compile-resources"),
                            "--sourcedir=" YLEM_SOURCE_DIR "/data/resources/example",
                            "--generate-source", "--c-name=app", "--target=app-res.c",
                            YLEM_SOURCE_DIR "/data/resources/example.yresource.xml"},
                           options);
  ASSERT_EQ(r.status, 0) << r.err;
  cli::Result cc = compile(strict + "-o resource-app " + examples + "resource-app.c app-res.c " +
                               pkg_config("yio-2.0", options),
                           options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  r = cli::run({work.file("resource-app")}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  // The program prints one embedded file and then lists others. The expected text is read from the
  // source file, so editing that README does not break the test.
  EXPECT_EQ(r.out, cli::read_file(YLEM_SOURCE_DIR "/data/resources/example/README.txt") +
                       "ui/main.ui\nui/style.css\n");

  // One signature: the return type, a colon, then the parameter types. The generator derives the
  // marshaller's name from it and from the prefix given below.
  cli::write_file(work.file("app-marshal.list"), "VOID:INT,STRING\n");
  for (const char *kind : {"--header", "--body"}) {
    r = cli::run({in_prefix("bin/ylem-genmarshal"), "--prefix=app_marshal", "--valist-marshallers",
                  kind, "app-marshal.list"},
                 options);
    ASSERT_EQ(r.status, 0) << r.err;
    cli::write_file(work.file(kind[2] == 'h' ? "app-marshal.h" : "app-marshal.c"), r.out);
  }
  // The program strictly; the generated code as the guide builds it.
  std::string yobject = pkg_config("yobject-2.0", options);
  // Compiled to an object file first, so that the strict warnings apply to the example alone. The
  // generated marshallers are compiled next with fewer warnings, and the two are linked in a third
  // step.
  cc = compile(strict + "-I. -c -o signal-app.o " + examples + "signal-app.c " + yobject, options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  cc = compile("-std=c99 -Wall -Werror -c app-marshal.c " + yobject, options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  cc = compile("-o signal-app signal-app.o app-marshal.o " + yobject, options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  r = cli::run({work.file("signal-app")}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "any unit: 21 C\ncelsius only: 21 C\nany unit: 70 F\n");

  // The settings program against the example schemas, while ysettings
  // changes its key from another process.
  cli::run({"/bin/mkdir", work.file("schemas"), work.file("config")});
  // --targetdir sends the compiled schemas to the work directory, so the example schemas in the
  // source tree get no new file beside them.
  r = cli::run({in_prefix("bin/ylem-compile-schemas"), "--targetdir", work.file("schemas"),
                YLEM_SOURCE_DIR "/data/schemas"},
               options);
  ASSERT_EQ(r.status, 0) << r.err;
  // A copy, so that the settings variables reach only the run below and the later steps go on with
  // the plain options.
  cli::Options settings_env = options;
  settings_env.env["YSETTINGS_SCHEMA_DIR"] = work.file("schemas");
  settings_env.env["XDG_CONFIG_HOME"] = work.file("config");
  settings_env.env["YSETTINGS_BACKEND"] = std::nullopt;
  cc = compile(
      strict + "-o settings-app " + examples + "settings-app.c " + pkg_config("yio-2.0", options),
      options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  // The program runs in the background and gets a second to start its main loop before the tool
  // writes from outside. `wait $!` makes the shell end with the program's exit status, so r.status
  // is that of settings-app and not that of ysettings.
  r = cli::run(
      {"/bin/sh", "-c",
       "./settings-app > app.out & sleep 1; ysettings set org.example.app volume 30; wait $!"},
      settings_env);
  EXPECT_EQ(r.status, 0) << r.err;
  // Three stages in order: 75 is the value at the start, 80 the program's own write, since the
  // tool sets only 30, and 30 the write from the other process.
  EXPECT_EQ(cli::read_file(work.file("app.out")),
            "volume: 75\nchanged: volume = 80\nchanged: volume = 30\n");

  cc = compile(strict + "-o test-app " + examples + "test-app.c " + pkg_config("ylem-2.0", options),
               options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  r = cli::run({in_prefix("bin/ytester"), "--keep-going", "-o", "report.xml", "./test-app"},
               options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string report = cli::read_file(work.file("report.xml"));
  for (const char *piece : {"<testcase path=\"/app/arithmetic\"",
                            "<testcase path=\"/app/variant/text\"", "the parser said: 0-6:"})
    EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;
}

// The README's user guide runs as written: pasted into bash at the top of the
// source tree, by a user whose home is empty and who has no session bus, in a
// shell that dbus-run-session gives a private one. It writes nothing into the
// source tree.
TEST_F(Installed, UserGuideRunsAsWritten) {
  if (!cli::file_exists("/usr/bin/dbus-run-session")) GTEST_SKIP() << "no dbus-run-session";
  std::string readme = cli::read_file(YLEM_SOURCE_DIR "/README.md");
  // Takes the first sh block after the heading. If the heading is gone, the inner find gives npos,
  // and a search that starts there finds nothing, so the one assertion below covers both cases.
  std::size_t start = readme.find("```sh\n", readme.find("## User guide"));
  ASSERT_NE(start, std::string::npos);
  // Skips the opening fence: three backquotes, "sh" and the newline are six characters. The block
  // then runs up to the next closing fence.
  start += 6;
  std::size_t end = readme.find("```\n", start);
  ASSERT_NE(end, std::string::npos);

  cli::TempDir home, tree, scratch;
  const std::set<std::string> tree_entries = {"data", "examples", "build"};
  // The guide sees the layout of the source tree, but its top level is a temporary directory. A
  // file created there can be noticed and does not end up in the real tree.
  for (const char *dir : {"data", "examples"})
    fs::create_directory_symlink(std::string(YLEM_SOURCE_DIR) + "/" + dir, tree.file(dir));
  fs::create_directory_symlink(YLEM_BINARY_DIR, tree.file("build"));
  // With these shell options the script stops at the first failing command, unset variable or
  // broken pipeline. Without them only the last command would decide the exit status, and an
  // earlier failure could go unseen.
  cli::write_file(home.file("guide.sh"), "set -euo pipefail\n" + readme.substr(start, end - start));

  std::string path = "/usr/bin:/bin";
  if (std::string(YLEM_TEST_CFLAGS).size()) {
    // Programs linked with instrumented libraries need the same instrumentation.
    cli::run({"/bin/mkdir", home.file("cc-wrapper")});
    // The guide calls plain `cc`. The wrapper is put first on PATH under that name and adds the
    // flags before passing on the arguments, so the guide's text can stay free of them.
    cli::write_file(home.file("cc-wrapper/cc"),
                    "#!/bin/sh\nexec " YLEM_C_COMPILER " " YLEM_TEST_CFLAGS " \"$@\"\n");
    fs::permissions(home.file("cc-wrapper/cc"), fs::perms::owner_all);
    path = home.file("cc-wrapper") + ":" + path;
  }
  cli::Options options;
  options.cwd = tree.path();
  options.timeout_seconds = 300;
  options.env["HOME"] = home.path();
  options.env["PATH"] = path;
  options.env["TMPDIR"] = scratch.path();
  options.env["XDG_DATA_DIRS"] = home.file("no-system-data");
  // What it is for a user by default; named, since the bus finds the home
  // directory in the password database, not in HOME.
  options.env["XDG_DATA_HOME"] = home.file(".local/share");
  // These variables could help the guide along on a developer's machine, for instance by pointing
  // at a library directory it never mentions. A nullopt entry asks for the variable to be absent.
  for (const char *unset :
       {"LD_LIBRARY_PATH", "PKG_CONFIG_PATH", "PKG_CONFIG_LIBDIR", "YSETTINGS_SCHEMA_DIR",
        "YSETTINGS_BACKEND", "LANGUAGE", "LC_ALL", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
    options.env[unset] = std::nullopt;
  cli::Result r =
      cli::run({"/usr/bin/dbus-run-session", "--", "/bin/bash", home.file("guide.sh")}, options);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The first piece has a newline on both sides, so 70 must be a line of its own and not part of a
  // longer number. The others are results from different sections of the guide.
  for (const char *piece :
       {"\n70\n", "volume: 75\n", "changed: volume = 80\nchanged: volume = 30\n",
        "An example application's embedded files.\n", "(['org.freedesktop.DBus', ",
        "interface org.freedesktop.DBus {", "org.example.viewer\n", "new-window\n",
        "interface org.freedesktop.Application {", "/app/variant/text: OK\n"})
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out << r.err;
  std::vector<std::string> names = names_in(tree.path());
  // Compared as sets because the directory order is not fixed. Equality catches an added entry as
  // well as one that the guide removed.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), tree_entries)
      << "the guide wrote into the source tree";
  // Shows that the guide did create files and put them under TMPDIR. A guide that wrote nothing
  // would otherwise satisfy the check above trivially.
  EXPECT_FALSE(names_in(scratch.path()).empty())
      << "the guide wrote nothing to its scratch directory";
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
  // [\s\S] is used because a dot does not match a newline in this regular expression dialect, and
  // the lazy *? stops at the first end of a comment instead of the last one in the file.
  const std::regex comment(R"(/\*[\s\S]*?\*/)");
  const std::regex identifier(R"(\b[Yy]_[A-Za-z0-9_]+\b)");
  // Matches from a letter at the start of a line to the first lower-case y_ name followed by an
  // opening parenthesis. Semicolons, braces and '#' may not lie in between, so a match stays
  // within one declaration even when that spans lines: "yint\ny_foo (yint a);" yields y_foo.
  const std::regex declaration(R"((?:^|\n)[A-Za-z][^#;{}]*?\b(y_[a-z0-9_]+)\s*\()");
  // Takes the name and the rest of the definition, following lines that end in a backslash. The
  // whole match is stored later, so the body of a macro that spans several lines is searched in
  // full.
  const std::regex macro(R"(#define\s+(\w+)([^\n\\]|\\\n)*)");

  std::map<std::string, std::string> declared;  // function -> header
  std::map<std::string, std::string> macros;    // macro -> its body
  for (const auto &entry : fs::recursive_directory_iterator(in_prefix("include/ylem-2.0"))) {
    if (entry.path().extension() != ".h") continue;
    std::string text = std::regex_replace(slurp(entry.path()), comment, " ");
    for (std::sregex_iterator m(text.begin(), text.end(), macro), end; m != end; ++m)
      macros[(*m)[1]] = m->str();
    // Definitions are taken out before the search for declarations. A call inside a macro could
    // otherwise look like a declaration and add a name that no header declares.
    std::string code = std::regex_replace(text, std::regex(R"(#define([^\n\\]|\\\n)*)"), " ");
    // emplace keeps the first entry, so a function declared in two headers is reported once, under
    // the header that was visited first.
    for (std::sregex_iterator m(code.begin(), code.end(), declaration), end; m != end; ++m)
      declared.emplace((*m)[1], entry.path().filename());
  }
  ASSERT_FALSE(declared.empty());

  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  // The programs whose text counts as use: the fixtures, the examples and, if the tools are
  // installed, freshly generated sources. They are only read here; other tests build and run
  // programs.
  std::vector<fs::path> sources;
  for (const char *dir : {INSTALL_FIXTURES, YLEM_SOURCE_DIR "/examples"})
    if (fs::is_directory(dir))
      for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.path().extension() == ".c") sources.push_back(entry.path());
  // What the generators write calls the platform too.
  cli::run({"/bin/mkdir", work.file("data")});
  cli::write_file(work.file("data/a.txt"), "a");
  cli::write_file(
      work.file("r.yresource.xml"),
      "<yresources><yresource prefix=\"/a\"><file>a.txt</file></yresource></yresources>");
  if (cli::file_exists(in_prefix("bin/ylem-compile-resources"))) {
    cli::run({in_prefix("bin/ylem-compile-resources"), "--generate-source", "--sourcedir=data",
              "--target=r.c", "r.yresource.xml"},
             options);
    sources.push_back(work.file("r.c"));
  }
  if (cli::file_exists(in_prefix("bin/ylem-genmarshal"))) {
    // The first line uses every parameter type in one signature, and the others use each type once
    // as a return value. The generated body therefore names the accessor functions for both
    // directions.
    cli::write_file(
        work.file("all.list"),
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

  // `used` holds the names already dealt with and `pending` those still to look at. The loop below
  // is a search through macro definitions that starts from the identifiers in the programs.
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
    // A name seen before is dropped, so the loop ends even if macros refer to each other or to
    // themselves. For example, a program that names Y_FOO, whose body calls y_foo_real, first
    // marks Y_FOO, then queues y_foo_real and marks it in the next rounds.
    if (!used.insert(name).second) continue;
    auto body = macros.find(name);
    if (body == macros.end()) continue;
    for (std::sregex_iterator m(body->second.begin(), body->second.end(), identifier), end;
         m != end; ++m)
      pending.push_back(m->str());
  }
  // Each unused function is reported by itself together with its header, so one run shows the
  // complete list.
  for (const auto &[function, header] : declared)
    EXPECT_TRUE(used.count(function))
        << function << " (" << header << ") is called by no installed program";
}

// The pkg-config variables that build systems read name installed files: the
// tools, and the directories schemas, modules and completions go into.
TEST_F(Installed, PkgConfigVariablesNameInstalledFiles) {
  cli::Options options = installed_only(prefix_->path());
  // Pairs a variable of a module file with the place it must name. The entries for directories
  // check the location too, since projects install their own files there.
  const struct {
    const char *module, *variable, *file;  // file: relative to the prefix, or null for a dir
  } cases[] = {
      {"ylem-2.0", "ytester", "bin/ytester"},
      {"ylem-2.0", "completionsdir", YLEM_INSTALL_DATADIR "/bash-completion/completions"},
      {"yobject-2.0", "ylem_genmarshal", "bin/ylem-genmarshal"},
      {"yobject-2.0", "yobject_query", "bin/yobject-query"},
      {"yio-2.0", "ylem_compile_schemas", "bin/ylem-compile-schemas"},
      {"yio-2.0", "ylem_compile_resources", "bin/ylem-compile-resources"},
      {"yio-2.0", "yresource", "bin/yresource"},
      {"yio-2.0", "ysettings", "bin/ysettings"},
      {"yio-2.0", "yio_querymodules", "bin/yio-querymodules"},
      {"yio-2.0", "schemasdir", YLEM_INSTALL_DATADIR "/ylem-2.0/schemas"},
      {"yio-2.0", "modulesdir", YLEM_INSTALL_LIBDIR "/ylem-2.0/modules"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.module) + " " + c.variable);
    cli::Result r = cli::run(
        {"/usr/bin/pkg-config", std::string("--variable=") + c.variable, c.module}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string value = r.out.substr(0, r.out.find('\n'));
    // For a variable that is not defined pkg-config prints an empty line and still succeeds, so
    // the exit status alone would not reveal a missing one.
    ASSERT_FALSE(value.empty());
    // Both sides are normalised because a module file may write its paths relative to its own
    // location: PREFIX/lib/pkgconfig/../../bin/ytester and PREFIX/bin/ytester are the same file.
    // The weak form also accepts a path that does not exist, which the next line then reports.
    EXPECT_EQ(fs::weakly_canonical(value), fs::weakly_canonical(in_prefix(c.file)));
    EXPECT_TRUE(fs::exists(value)) << value;
  }
}

// Builds the installed example project (a static library with a resource
// bundle and marshallers, a program, a settings schema) with a build system
// against the installed prefix only, rebuilds it after a resource file
// changes, and installs it.
class InstalledExample : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    example_ = in_prefix(YLEM_INSTALL_DATADIR "/doc/ylem-2.0/examples/greeter");
    if (!fs::is_directory(example_)) GTEST_SKIP() << "the examples are not installed";
    // The tests edit, delete and build inside the project. Working on a copy leaves the installed
    // example unchanged for the next test of the suite, which shares the prefix.
    fs::copy(example_, work_.file("src"), fs::copy_options::recursive);
    options_ = installed_only(work_.file("src"));
    options_.timeout_seconds = 300;
    options_.env["CC"] = YLEM_C_COMPILER;
    options_.env["XDG_CONFIG_HOME"] = work_.file("config");
    options_.env["YSETTINGS_SCHEMA_DIR"] = std::nullopt;
    // Keeps values out of any file, so a run of the example cannot change what a later run sees.
    options_.env["YSETTINGS_BACKEND"] = "memory";
    // Only the project's own installed schemas.
    options_.env["XDG_DATA_HOME"] = work_.file("no-user-data");
    // Neither this directory nor the one above is created, so no schema can be found before the
    // project installs its own. The first check in check_runs depends on that.
    options_.env["XDG_DATA_DIRS"] = work_.file("no-system-data");
  }

  // Runs one build command in the project directory and records a failure without ending the test.
  // Callers check HasFailure() after the build steps, before they start the program.
  cli::Result step(const std::vector<std::string> &argv) {
    cli::Result r = cli::run(argv, options_);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r;
  }

  // The program before installing (no schema: its fallbacks), after a new
  // greeting, and installed (the schema's defaults).
  void check_runs(const std::string &built, const std::function<cli::Result()> &rebuild,
                  const std::function<void()> &install) {
    // Common to the three build systems: `built` is the program's path, and the two callbacks
    // rebuild and install. The order matters, since the first run needs the schema to be absent
    // and the installed run needs the changed greeting.
    cli::Result r = step({built});
    EXPECT_EQ(r.out,
              "(the settings schema is not installed)\nHello, you!\nsignal: greeted you 1 times\n");
    cli::write_file(work_.file("src/data/greeting.txt"), "Howdy");
    r = rebuild();
    // The rebuild follows a change to a data file and to no C source. Its output must mention the
    // generated bundle, which shows that the build system tracks the files inside it.
    EXPECT_NE(r.out.find("greeter-resources"), std::string::npos) << "bundle not rebuilt\n"
                                                                  << r.out;
    r = step({built});
    EXPECT_EQ(r.out.find("Hello"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Howdy, you!\n"), std::string::npos) << r.out;

    install();
    EXPECT_TRUE(cli::file_exists(work_.file("inst/share/ylem-2.0/schemas/yschemas.compiled")));
    cli::Options installed = options_;
    // The schemas were installed under inst/share, so this is the data directory in which the
    // program can find them. The setting goes into a copy, and options_ stays as it was.
    installed.env["XDG_DATA_DIRS"] = work_.file("inst/share");
    // No help from the loader's search path: the program finds the platform itself.
    installed.env["LD_LIBRARY_PATH"] = std::nullopt;
    r = cli::run({work_.file("inst/bin/greeter")}, installed);
    EXPECT_EQ(r.status, 0) << r.err;
    // "world" and two greetings come from the schema's defaults, in contrast to "you" and a single
    // greeting from the fallbacks. "Howdy" shows that the rebuilt bundle was the one installed.
    EXPECT_EQ(r.out, "Howdy, world!\nHowdy, world!\nsignal: greeted world 2 times\n") << r.err;
  }

  std::string example_;
  cli::TempDir work_;
  cli::Options options_;
};

TEST_F(InstalledExample, CMakeProjectUsesThePackageAndItsHelpers) {
  // CMAKE_PREFIX_PATH lets find_package see the installed package. No shell is involved, so the C
  // flags with their spaces stay one argument.
  step({YLEM_CMAKE_COMMAND, "-S", ".", "-B", "build", "-G", "Ninja",
        "-DCMAKE_PREFIX_PATH=" + prefix_->path(), "-DCMAKE_INSTALL_PREFIX=" + work_.file("inst"),
        "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror " YLEM_TEST_CFLAGS});
  step({YLEM_CMAKE_COMMAND, "--build", "build"});
  // The steps above only record failures. Without this stop check_runs would try to start a
  // program that may not have been built.
  ASSERT_FALSE(HasFailure());
  check_runs(
      work_.file("src/build/greeter"),
      [&] {
        return step({YLEM_CMAKE_COMMAND, "--build", "build"});
      },
      [&] {
        step({YLEM_CMAKE_COMMAND, "--install", "build"});
      });
}

TEST_F(InstalledExample, MesonProjectUsesThePkgConfigVariables) {
  if (!cli::file_exists("/usr/bin/meson")) GTEST_SKIP() << "meson is not installed";
  // Meson takes the compiler's and the linker's flags from these at setup.
  options_.env["CFLAGS"] = YLEM_TEST_CFLAGS;
  options_.env["LDFLAGS"] = YLEM_TEST_CFLAGS;
  step({"/usr/bin/meson", "setup", "build", "--prefix=" + work_.file("inst"), "-Dwerror=true"});
  step({"/usr/bin/meson", "compile", "-C", "build"});
  ASSERT_FALSE(HasFailure());
  check_runs(
      work_.file("src/build/greeter"),
      [&] {
        return step({"/usr/bin/meson", "compile", "-C", "build"});
      },
      [&] {
        step({"/usr/bin/meson", "install", "-C", "build"});
      });
}

TEST_F(InstalledExample, MakefileUsesThePkgConfigVariables) {
  // make takes over environment variables as its own, so these flags reach a Makefile that does
  // not overwrite them.
  options_.env["CFLAGS"] = "-Wall -Wextra -Werror " YLEM_TEST_CFLAGS;
  options_.env["LDFLAGS"] = YLEM_TEST_CFLAGS;
  step({"/usr/bin/make"});
  ASSERT_FALSE(HasFailure());
  check_runs(
      work_.file("src/greeter"), [&] { return step({"/usr/bin/make"}); },
      [&] {
        // PREFIX is given as an argument because a variable on make's command line also overrides
        // an assignment in the Makefile, which an environment variable would not.
        step({"/usr/bin/make", "install", "PREFIX=" + work_.file("inst")});
      });
}

// A static library that registers its bundle itself (MANUAL_REGISTER) from
// its own initialisation, and a resource file that is not there: the
// configure step names it.
TEST_F(InstalledExample, CMakeManualRegisterAndMissingFiles) {
  // Replaces the project file of the copied example, while its resource description and data stay
  // in use. SetUp makes a new copy for each test, so the other tests still get the original.
  cli::write_file(work_.file("src/CMakeLists.txt"),
                  "cmake_minimum_required(VERSION 3.25)\nproject(manual LANGUAGES C)\n"
                  "find_package(Ylem 2.0 CONFIG REQUIRED)\n"
                  "add_library(core STATIC core.c)\n"
                  "ylem_add_resources(core greeter.yresource.xml SOURCEDIR data C_NAME core "
                  "MANUAL_REGISTER)\n"
                  // The plain signature: the helper's linking must not clash with it.
                  "target_link_libraries(core Ylem::ylem)\n"
                  "add_executable(manual main.c)\ntarget_link_libraries(manual PRIVATE core)\n");
  // core_register_resource takes its name from C_NAME core in the project file. main calls
  // core_init, so the linker has a reason to pull this object, and with it the bundle, out of the
  // static library.
  cli::write_file(work_.file("src/core.c"),
                  "#include \"greeter-resources.h\"\n"
                  "void core_init(void);\nvoid core_init(void) { core_register_resource(); }\n");
  // The program returns 1 if the resource is not found, so a bundle that was linked but not
  // registered fails the step as well as the comparison of the output.
  cli::write_file(
      work_.file("src/main.c"),
      "#include <stdio.h>\n#include <yio/yio.h>\nvoid core_init(void);\n"
      "int main(void) {\n  YBytes *b;\n  core_init();\n"
      "  b = y_resources_lookup_data(\"/org/example/greeter/greeting.txt\", "
      "Y_RESOURCE_LOOKUP_FLAGS_NONE, NULL);\n"
      "  if (!b) return 1;\n  printf(\"%.*s\\n\", (int)y_bytes_get_size(b), "
      "(const char *)y_bytes_get_data(b, NULL));\n  y_bytes_unref(b);\n  return 0;\n}\n");
  step({YLEM_CMAKE_COMMAND, "-S", ".", "-B", "build", "-G", "Ninja",
        "-DCMAKE_PREFIX_PATH=" + prefix_->path(),
        "-DCMAKE_C_FLAGS=-Wall -Werror " YLEM_TEST_CFLAGS});
  step({YLEM_CMAKE_COMMAND, "--build", "build"});
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(step({work_.file("src/build/manual")}).out, "Hello\n");

  fs::remove(work_.file("src/data/greeting.txt"));
  // Uses cli::run and not step, because this configure run is meant to fail. The options of the
  // first run are in the build directory's cache and need not be given again.
  cli::Result r = cli::run({YLEM_CMAKE_COMMAND, "-S", ".", "-B", "build"}, options_);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("greeting.txt"), std::string::npos) << r.err;
}

// The file-format pages render without a formatter warning, and the HTML
// reference and the examples are installed beside them.
TEST_F(Installed, FormatPagesReferenceAndExamplesAreInstalled) {
  cli::Options man;
  // A fixed width and locale make the rendered text independent of the terminal and of the user's
  // language, which matters because the output is searched for an English heading. The pager is
  // replaced so that nothing waits for a key.
  man.env["MANWIDTH"] = "80";
  man.env["LC_ALL"] = "C";
  man.env["MANPAGER"] = "cat";
  for (const auto &[page, example] :
       std::map<std::string, std::string>{{"yschema.5", "<schemalist gettext-domain="},
                                          {"yresource.xml.5", "<yresource prefix="}}) {
    SCOPED_TRACE(page);
    std::string installed = in_prefix(YLEM_INSTALL_MANDIR "/man5/" + page);
    ASSERT_TRUE(cli::file_exists(installed));
    cli::Result r = cli::run({"/usr/bin/man", "--warnings=w", "-l", installed}, man);
    EXPECT_EQ(r.status, 0);
    // With --warnings the formatter's complaints go to standard error while man may still exit
    // with 0, so the status alone is not enough.
    EXPECT_EQ(r.err, "");
    for (const std::string &piece : {std::string("EXAMPLES"), example})
      EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
  }
  const std::string doc = in_prefix(YLEM_INSTALL_DATADIR "/doc/ylem-2.0/");
#ifdef YLEM_HAVE_REFERENCE
  // Checked only when the build defines YLEM_HAVE_REFERENCE. The rest of the test does not depend
  // on it.
  EXPECT_NE(cli::read_file(doc + "reference/index.html").find("Ylem"), std::string::npos);
  EXPECT_TRUE(cli::file_exists(doc + "reference/ylem_8h.html"));
#endif
  // Takes the names from the top level of the source examples, files and directories alike, so a
  // new example that is not installed is noticed.
  for (const std::string &name : names_in(YLEM_SOURCE_DIR "/examples"))
    EXPECT_TRUE(fs::exists(doc + "examples/" + name)) << name;
}

// Variant values as an application writes and reads them, from the
// installed headers alone: builders, format strings, iterators, lookup,
// the stored form and its byte order, values over borrowed bytes. Misuse
// is reported and the program goes on.
TEST_F(Installed, VariantApiProgramBuildsAndRuns) {
  if (!cli::file_exists(pkgconfig_dir() + "/ylem-2.0.pc"))
    GTEST_SKIP() << "no ylem-2.0 module installed";
  cli::TempDir work;
  cli::Result r = build_and_run(work, "ylem-2.0", "variant-api-program.c");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The program counts its own failures and prints only this summary on standard output. An exact
  // match also fails if it prints anything else.
  EXPECT_EQ(r.out, "variant api: 0 failures\n") << r.err;
  for (const char *report :
       {"y_variant_get_va: a value of type '(sa{sv}miasmi)' cannot be taken apart with '(i)'",
        "y_variant_new_va: a value of type 'i' passed for the format item '@s'",
        "y_variant_builder_add_value: a value of type 's' does not fit the container of type 'ai' "
        "being built"})
    EXPECT_NE(r.err.find(report), std::string::npos) << report << "\n" << r.err;
}

// An application steers the installed logger: handlers by domain and level,
// fatal masks (each abort seen from a child), its program name in the
// default handler's lines, precondition reports in C spelling, and the
// printf formats of the sized types.
TEST_F(Installed, LogApiProgramSteersTheLogger) {
  if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc"))
    GTEST_SKIP() << "no yio-2.0 module installed";
  cli::TempDir work;
  cli::Result r = build_and_run(work, "yio-2.0", "log-api-program.c");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The programs print the signal as a number, so the expected text is built from the platform's
  // own constant instead of a fixed figure.
  std::string abort = std::to_string(SIGABRT);
  // 18446744073709551615 is the largest 64-bit unsigned value and would come out as -1 with a
  // signed format. -5000000000 needs more than 32 bits, so a format that is too short shows as
  // well.
  for (const std::string &line :
       {std::string("app: [app warning w1]\n"),
        std::string("fallback: [app other m1][other warning o1][- warning n1][app warning w2]\n"),
        "critical in app: signal " + abort + "\n", std::string("critical in other: exit 0\n"),
        "warning always fatal: signal " + abort + "\n", "error: signal " + abort + "\n",
        std::string("int64 -5000000000, uint64 18446744073709551615, size 4096, ssize -12\n"),
        std::string("done\n")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Patterns are needed because each line contains the process id. The name in them is "log-api"
  // although the executable is called "program", so it must be the name the program set for
  // itself.
  for (const char *pattern :
       {R"(\(log-api:[0-9]+\): app-WARNING \*\*: to the default handler\n)",
        R"(\(log-api:[0-9]+\): CRITICAL \*\*: guarded: assertion 'name != NULL' failed\n)",
        R"(\(log-api:[0-9]+\): [A-Za-z]+-CRITICAL \*\*: y_log_set_handler: )"
        R"(assertion 'log_func != NULL' failed\n)",
        R"(\(log-api:[0-9]+\): [A-Za-z-]+-CRITICAL \*\*: y_settings_get_boolean: )"
        R"(assertion 'settings != NULL' failed\n)"})
    EXPECT_TRUE(std::regex_search(r.err, std::regex(pattern))) << pattern << "\n" << r.err;
}

// The main loop through the installed C interface: order of sources ready
// together, a pipe, a child, a signal raised early, nesting, removal and
// destroy notifications.
TEST_F(Installed, MainLoopApiProgramRunsEverySourceKind) {
  if (!cli::file_exists(pkgconfig_dir() + "/ylem-2.0.pc"))
    GTEST_SKIP() << "no ylem-2.0 module installed";
  cli::TempDir work;
  cli::Result r = build_and_run(work, "ylem-2.0", "mainloop-api-program.c");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  // Each kind of source has its own line, searched for separately, so a failure names the part
  // that did not finish. The list does not check the order of the lines.
  for (const char *line :
       {"ok order of sources ready together\n", "ok a pipe's data and hang-up\n",
        "ok a child's exit status\n", "ok a signal raised before the loop runs\n",
        "ok nested loops and removal from callbacks\n", "ok contexts and destroy notifications\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

// Types defined with the type macros, their properties and interfaces, weak
// pointers, object data and the signal controls, from the installed prefix.
TEST_F(Installed, ObjectTypesProgramDefinesTypesWithProperties) {
  if (!cli::file_exists(pkgconfig_dir() + "/yobject-2.0.pc"))
    GTEST_SKIP() << "no yobject-2.0 module installed";
  cli::TempDir work;
  cli::Result r = build_and_run(work, "yobject-2.0", "object-types-program.c");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The whole output must match, so each section has to finish once and in this order.
  EXPECT_EQ(r.out,
            "ok derivable and final types with an interface and private data\n"
            "ok properties of every kind, with their flags and refusals\n"
            "ok notify once per change, held while frozen\n"
            "ok weak references and pointers, object data, clear and set\n"
            "ok signal controls\nall checks passed\n");
  // Misuse that the program provokes on purpose: a wrong cast, writes to properties that do not
  // allow them, values out of range or of the wrong type. Each must leave a report, while the exit
  // status above stays 0.
  for (const char *report :
       {"invalid cast from 'ShopItem' to 'ShopGift'",
        "construct property 'code' of object class 'ShopItem' can't be set after construction",
        "property 'made-at' of object class 'ShopItem' is not writable",
        "value for property 'count' of object class 'ShopItem' is out of range",
        "value for property 'size' of object class 'ShopItem' is out of range",
        "value for property 'wrap' of object class 'ShopItem' is out of range",
        "object class 'ShopItem' has no property named 'no-such-property'",
        "unable to set property 'count' of type 'yint' from a value of type 'ychararray'",
        "unable to set property 'stock' of type 'yuint' from a value of type 'yint'",
        "is not blocked"})
    EXPECT_NE(r.err.find(report), std::string::npos) << report << "\n" << r.err;
}

// Settings bound to an object's properties: both ways, refused values,
// another process's write through the main loop, a new lock, and the values
// the program stored as `ysettings` reads them.
TEST_F(Installed, SettingsBindProgramFollowsKeysAndProperties) {
  if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc") ||
      !cli::file_exists(in_prefix("bin/ysettings")) ||
      !cli::file_exists(in_prefix("bin/ylem-compile-schemas")))
    GTEST_SKIP() << "no yio-2.0 module or settings tools installed";
  cli::TempDir work;
  cli::Options options = settings_environment(work, "settings-bind");
  ASSERT_FALSE(HasFailure());

  // The program gets the work directory as an argument, in addition to the settings environment
  // that the helper prepared.
  cli::Result r = cli::run({work.file("settings-bind"), work.path()}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "ok bound both ways, inverted and by nick\n"
            "ok a refused value leaves key and property unchanged\n"
            "ok another process's write reaches the property\n"
            "ok one-way bindings and unbinding\n"
            "ok revert, unapplied changes, user and default values, properties\n"
            "ok memory and key-file backends of y_settings_new_full\n"
            "ok a new lock is announced\nall checks passed\n");
  for (const char *report :
       {"property 'volume' holds a value that key 'volume' does not take; it is not stored",
        "property 'mode' holds a value that key 'mode' does not take",
        "property 'shape' holds a value that key 'shape' does not take",
        "property 'mode' of type 'ychararray' cannot be bound to key 'volume' of type 'i'",
        "object class 'BindPlayer' has no property named 'no-such-property'",
        "property 'volume' is not boolean and cannot be inverted",
        "property 'ratio' of object class 'BindPlayer' is not bound",
        "construct property 'path' of object class 'YSettings' can't be set after construction",
        "property 'has-unapplied' of object class 'YSettings' is not writable"})
    EXPECT_NE(r.err.find(report), std::string::npos) << report << "\n" << r.err;

  // What the program stored is what the tool reads; the refused values
  // never reached the file.
  const std::map<std::string, std::string> stored = {{"volume", "44\n"},
                                                     {"muted", "false\n"},
                                                     {"mode", "'auto'\n"},
                                                     {"shape", "'circle'\n"},
                                                     {"options", "['fast', 'quiet']\n"},
                                                     {"ratio", "0.5\n"}};
  // The program has ended, so the tool can see only what was stored. Each value is one that the
  // key accepts.
  for (const auto &[key, value] : stored) {
    r = cli::run({in_prefix("bin/ysettings"), "get", "org.test.bind", key}, options);
    EXPECT_EQ(r.out, value) << key << ": " << r.err;
  }
}

// A module that defines a type with the type macros, loaded, closed and
// loaded again: its type is registered once and its objects keep working.
TEST_F(Installed, ModuleTypesAreRegisteredOncePerProcess) {
  if (!cli::file_exists(pkgconfig_dir() + "/ymodule-2.0.pc"))
    GTEST_SKIP() << "no ymodule-2.0 module installed";
  cli::TempDir work;
  cli::Options options = installed_only(work.path());
  // Both modules are asked for at once, so pkg-config merges their flags. The same flags then
  // serve the shared module and the program that loads it.
  std::string flags = pkg_config("yobject-2.0 ymodule-2.0", options);
  cli::Result cc = compile(
      "-std=c99 -Wall -Wextra -Werror -pedantic -shared -fPIC -o "
      "libtyped.so " INSTALL_FIXTURES "/typed-module.c " +
          flags,
      options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  cc = compile("-std=c99 -Wall -Wextra -Werror -pedantic -o program " INSTALL_FIXTURES
               "/typed-module-program.c " +
                   flags,
               options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  // The module is passed as a full path, so finding it does not depend on the loader's search
  // path.
  cli::Result r = cli::run({work.file("program"), work.file("libtyped.so")}, options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "round 1: same type, objects made and finalised\n"
            "round 2: same type, objects made and finalised\n");
  // Registering the type a second time would be reported here, so an empty standard error supports
  // what the two rounds claim.
  EXPECT_EQ(r.err, "");
}

// A D-Bus service on the installed yio-2.0 (dbus-service-program.c) answers
// our own tool and independent clients (busctl, dbus-send), refuses hostile
// calls with error replies and keeps running; its own asynchronous calls,
// name and watch callbacks come through the main loop.
TEST_F(Installed, DBusServiceAnswersToolsAndOtherClients) {
  if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc") ||
      !cli::file_exists(in_prefix("bin/ydbus")))
    GTEST_SKIP() << "no yio-2.0 module or ydbus installed";
  if (!cli::file_exists("/usr/bin/busctl") || !cli::file_exists("/usr/bin/dbus-send"))
    GTEST_SKIP() << "busctl or dbus-send missing (scripts/setup-deps.sh installs them)";
  cli::TempDir work;
  cli::PrivateBus bus;
  cli::Options options = bus.options(installed_only(work.path()));
  cli::Result cc = compile("-std=c99 -Wall -Wextra -Werror -pedantic -o service " INSTALL_FIXTURES
                           "/dbus-service-program.c " +
                               pkg_config("yio-2.0", options),
                           options);
  ASSERT_EQ(cc.status, 0) << cc.err;
  const std::string name = "org.example.Counter", path = "/org/example/Counter";

  // The watcher starts before the service does, and the test waits for its first "vanished". That
  // fixes the order of events: the later "appeared" can only come from the service taking the
  // name.
  cli::Process watcher({work.file("service"), "watch", name}, options);
  ASSERT_TRUE(watcher.wait_for_output("vanished " + name + "\n")) << watcher.err();
  cli::Process service({work.file("service"), "serve"}, options);
  // Waits for each step of the service's start, including the results of its own asynchronous
  // calls. The calls below are sent only when the object is exported and the name is owned.
  for (const char *line :
       {"refused twice: An object is already exported for the interface org.example.Counter at "
        "/org/example/Counter\n",
        "acquired org.example.Counter\n", "has owner true\n", "watching org.example.Counter\n",
        "async Add: (5,)\n",
        "async Add(s) failed: YDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: Type of message, "
        "'(s)', does not match expected type '(ii)'\n",
        "async bad path failed: not a D-Bus error\n"})
    ASSERT_TRUE(service.wait_for_output(line)) << line << "\n" << service.out() << service.err();
  EXPECT_TRUE(watcher.wait_for_output("appeared " + name + " (unique name)\n")) << watcher.out();

  const std::string ydbus = in_prefix("bin/ydbus");
  const std::string busctl_address = "--address=" + bus.address();
  const std::string send_address = "--bus=" + bus.address();
  // The words are taken by value, so the common front part can be inserted into the copy. This
  // also holds for dbus_send, which adds the destination and the object path too.
  auto busctl = [&](std::vector<std::string> words) {
    words.insert(words.begin(), {"/usr/bin/busctl", busctl_address});
    return words;
  };
  auto dbus_send = [&](std::vector<std::string> words) {
    words.insert(words.begin(),
                 {"/usr/bin/dbus-send", send_address, "--print-reply", "--dest=" + name, path});
    return words;
  };
  // Echo answers with the length of its text, so this one must give 100000. It checks that a large
  // message passes in full.
  const std::string big(100000, 'x');
  std::string many = "array:string:1";
  // Builds "array:string:1,2,...,20000", one array of 20000 strings. It goes to methods that
  // expect two integers or one string, so a large argument of the wrong type has to be refused
  // like a small one.
  for (int i = 2; i <= 20000; ++i) many += "," + std::to_string(i);
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string output;  // a piece of standard output, or of standard error on failure
  };
  // The order of the rows matters because they share one service. The introspection that shows
  // Count = 0 has to come before the row that sets it to 7, and the following reads expect that 7.
  // The refused writes leave it alone, and the final Add shows that the service still answers
  // after the bad calls.
  const Case cases[] = {
      {{ydbus, "call", "--session", "--dest", name, "--object-path", path, "--method",
        "org.example.Counter.Add", "2", "3"},
       0,
       "(5,)\n"},
      {{ydbus, "introspect", "--session", "--dest", name, "--object-path", path},
       0,
       "      Add(in  i a,\n          in  i b,\n          out i sum);\n"},
      {{ydbus, "introspect", "--session", "--dest", name, "--object-path", "/", "--recurse",
        "--only-properties"},
       0,
       "      node /org/example/Counter {\n        @org.example.Note(\"a & b\")\n"
       "        interface org.example.Counter {\n          properties:\n"
       "            readwrite i Count = 0;\n            readonly s Label = 'counter';\n"},
      {busctl({"call", name, path, name, "Add", "ii", "40", "2"}), 0, "i 42\n"},
      {busctl({"set-property", name, path, name, "Count", "i", "7"}), 0, ""},
      {busctl({"get-property", name, path, name, "Count"}), 0, "i 7\n"},
      {busctl({"call", name, path, "org.freedesktop.DBus.Properties", "GetAll", "s", name}), 0,
       "a{sv} 2 \"Count\" i 7 \"Label\" s \"counter\"\n"},
      {busctl({"call", name, path, "org.freedesktop.DBus.Peer", "Ping"}), 0, ""},
      {busctl({"introspect", name, path}), 0, ".Echo "},
      {dbus_send({name + ".Echo", "string:hello"}), 0, "uint32 5\n"},
      {dbus_send({name + ".Echo", "string:" + big}), 0, "uint32 100000\n"},
      // Hostile calls: each gets its error and the service answers the next.
      {dbus_send({name + ".Add", "string:two"}), 1,
       "Error org.freedesktop.DBus.Error.InvalidArgs: Type of message, '(s)', does not match "
       "expected type '(ii)'\n"},
      {dbus_send({name + ".Add", many}), 1, "Error org.freedesktop.DBus.Error.InvalidArgs"},
      {dbus_send({name + ".Echo", many}), 1, "Error org.freedesktop.DBus.Error.InvalidArgs"},
      {dbus_send({"org.example.Nope.Add", "int32:1", "int32:2"}), 1,
       "Error org.freedesktop.DBus.Error.UnknownInterface: No such interface 'org.example.Nope' "
       "at object path '/org/example/Counter'\n"},
      {dbus_send({name + ".Nope"}), 1,
       "Error org.freedesktop.DBus.Error.UnknownMethod: No such method 'Nope'\n"},
      {{"/usr/bin/dbus-send", send_address, "--print-reply", "--dest=" + name,
        "/org/example/Nothing", name + ".Add", "int32:1", "int32:2"},
       1,
       "Error org.freedesktop.DBus.Error.UnknownObject"},
      {dbus_send({"org.freedesktop.DBus.Properties.Get", "string:" + name, "string:Nope"}), 1,
       "Error org.freedesktop.DBus.Error.UnknownProperty: No such property 'Nope'\n"},
      {dbus_send(
           {"org.freedesktop.DBus.Properties.Get", "string:org.example.Nope", "string:Count"}),
       1, "Error org.freedesktop.DBus.Error.InvalidArgs: No such interface 'org.example.Nope'\n"},
      {dbus_send({"org.freedesktop.DBus.Properties.Get", "string:" + name}), 1,
       "Error org.freedesktop.DBus.Error.InvalidArgs: Type of message, '(s)', does not match "
       "expected type '(ss)'\n"},
      {dbus_send({"org.freedesktop.DBus.Properties.Get", "string:" + name, "string:Secret"}), 1,
       "Error org.freedesktop.DBus.Error.AccessDenied: Property 'Secret' is not readable\n"},
      {dbus_send({"org.freedesktop.DBus.Properties.Set", "string:" + name, "string:Count",
                  "variant:string:seven"}),
       1,
       "Error org.freedesktop.DBus.Error.InvalidArgs: Error setting property 'Count': Expected "
       "type 'i' but got 's'\n"},
      {dbus_send({"org.freedesktop.DBus.Properties.Set", "string:" + name, "string:Label",
                  "variant:string:x"}),
       1, "Error org.freedesktop.DBus.Error.PropertyReadOnly: Property 'Label' is not writable\n"},
      {dbus_send({"org.freedesktop.DBus.Properties.Set", "string:" + name, "string:Count",
                  "variant:int32:-1"}),
       1, "Error org.freedesktop.DBus.Error.InvalidArgs: Count cannot be negative\n"},
      {dbus_send({name + ".Refuse"}), 1, "Error org.example.Error.Refused: not today\n"},
      {dbus_send({name + ".WrongReply"}), 1,
       "Error org.freedesktop.DBus.Error.Failed: The method's reply has the wrong type\n"},
      {dbus_send({"org.freedesktop.DBus.Introspectable.Introspect", "int32:1"}), 1,
       "Error org.freedesktop.DBus.Error.InvalidArgs"},
      {busctl({"call", name, path, name, "Add", "ii", "1", "1"}), 0, "i 2\n"},
  };
  for (const Case &c : cases) {
    // The last argument is cut to 60 characters because some rows carry one of 100000. The third
    // word is the command or an option and helps to tell the rows apart.
    SCOPED_TRACE(c.argv[0] + " " + c.argv[2] + " " + c.argv.back().substr(0, 60));
    cli::Result r = cli::run(c.argv, options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // A failing command is expected to explain itself on standard error and a successful one to
    // answer on standard output, so the status decides which of the two is searched. An empty
    // piece matches anything.
    EXPECT_NE((c.status ? r.err : r.out).find(c.output), std::string::npos) << r.out << r.err;
  }
  // The caller got only a general error for WrongReply; the details are written by the service on
  // its own standard error.
  EXPECT_NE(service.err().find("Reply of type '(i)' to org.example.Counter.WrongReply, declared "
                               "'(s)'"),
            std::string::npos)
      << service.err();

  // Its signal reaches our monitor and its own subscription on another
  // connection.
  cli::Process monitor({ydbus, "monitor", "--session", "--dest", name, "--object-path", path},
                       options);
  // Waits until the monitor has found the owner of the name. A signal sent before it was listening
  // would be lost, and the next check would time out.
  ASSERT_TRUE(monitor.wait_for_output("is owned by")) << monitor.out() << monitor.err();
  EXPECT_EQ(cli::run(busctl({"call", name, path, name, "Increment"}), options).status, 0);
  // Count was 7 after the table, so Increment makes it 8.
  EXPECT_TRUE(monitor.wait_for_output("/org/example/Counter: org.example.Counter.Changed (8,)\n"))
      << monitor.out();
  // The two lines must follow each other directly: 7 from the row that set the property, 8 from
  // Increment. A refused write that had still sent a signal would show between them.
  EXPECT_TRUE(service.wait_for_output("signal Changed (7,)\nsignal Changed (8,)\n"))
      << service.out();

  // A second owner that does not queue is told at once that it lost.
  cli::Result second = cli::run({work.file("service"), "own", name}, options);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "lost org.example.Counter\n");

  EXPECT_EQ(cli::run(busctl({"call", name, path, name, "Quit"}), options).status, 0);
  // wait() comes before the output is read, so the last lines the service writes while it stops
  // are included.
  EXPECT_EQ(service.wait(), 0) << service.out() << service.err();
  EXPECT_NE(service.out().find("stopped, closed: no\n"), std::string::npos) << service.out();
  EXPECT_EQ(watcher.wait(), 0);
  // The full history of the name as seen from outside: absent, owned, absent again. The watcher
  // ends by itself after the second disappearance.
  EXPECT_EQ(watcher.out(),
            "vanished " + name + "\nappeared " + name + " (unique name)\nvanished " + name + "\n");
}

// The viewer example as users meet it: listed and started by yapplication
// through its desktop file and the bus's service file, sent actions (good
// ones and refused ones, after which it goes on), files and requests of a
// second instance, called by ydbus, and quit by an action.
class InstalledApplication : public Installed {
 protected:
  void SetUp() override {
    Installed::SetUp();
    if (!cli::file_exists(pkgconfig_dir() + "/yio-2.0.pc") ||
        !cli::file_exists(in_prefix("bin/yapplication")))
      GTEST_SKIP() << "no yio-2.0 module or yapplication installed";
    // The private bus adds its own settings to the options that restrict everything to the prefix,
    // so the tools and the programs meet on this bus and not on the user's session.
    options_ = bus_.options(installed_only(work_.path()));
    cli::run({"/bin/mkdir", "-p", work_.file("apps/applications"), work_.file("home")});
    // list-apps and launch search these directories for desktop files. With only the test's own in
    // place, applications installed on the machine cannot appear in the results.
    options_.env["XDG_DATA_DIRS"] = work_.file("apps");
    options_.env["XDG_DATA_HOME"] = work_.file("home");
    // A startup id inherited from the desktop would be printed after "activate" and spoil the
    // comparisons. Tests that want one set it in a copy of the options.
    options_.env["DESKTOP_STARTUP_ID"] = std::nullopt;
    build("viewer", YLEM_SOURCE_DIR "/examples/viewer/viewer.c");
  }

  // Builds a C99 program in the work directory, linked with the library
  // directory: the bus starts programs with the bus's environment.
  void build(const std::string &name, const std::string &source) {
    cli::Result cc =
        compile("-std=c99 -Wall -Wextra -Werror -pedantic -I" INSTALL_FIXTURES " -Wl,-rpath," +
                    libdir() + " -o " + name + " " + source + " " + pkg_config("yio-2.0", options_),
                options_);
    ASSERT_EQ(cc.status, 0) << cc.err;
  }

  // Waits until the file holds text; its content at the end.
  static std::string wait_for_file(const std::string &path, const std::string &text) {
    std::string content;
    // Polls up to 200 times with 50 ms between, about ten seconds at most. On a timeout the last
    // content is returned, so the caller's comparison shows what was there. Since that comparison
    // is for equality, unexpected extra text fails too.
    for (int i = 0; i < 200; i++) {
      content = cli::file_exists(path) ? cli::read_file(path) : "";
      if (content.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return content;
  }

  // The options are a parameter, not the member, so that a test can launch with a startup id of
  // its own.
  cli::Result yapplication(std::vector<std::string> words, cli::Options options) {
    words.insert(words.begin(), in_prefix("bin/yapplication"));
    return cli::run(words, options);
  }

  cli::TempDir work_;
  cli::PrivateBus bus_;
  cli::Options options_;
};

TEST_F(InstalledApplication, ViewerIsLaunchedDrivenAndQuitByTheTools) {
  const std::string id = "org.example.Viewer", path = "/org/example/Viewer";
  const std::string examples = YLEM_SOURCE_DIR "/examples/viewer/";
  cli::write_file(work_.file("apps/applications/" + id + ".desktop"),
                  cli::read_file(examples + id + ".desktop"));
  // The example's service file, its Exec pointed at the program built here,
  // whose output goes to a file the test reads.
  std::string service = cli::read_file(examples + id + ".service");
  // The service file itself is not installed, because its Exec names another program. Checking the
  // name keeps the example's file tied to the id that the test registers with the bus.
  ASSERT_NE(service.find("Name=" + id + "\n"), std::string::npos) << service;
  const std::string out = work_.file("viewer.out");
  // exec replaces the shell, so the process that the bus started becomes the viewer itself. Output
  // is appended, and standard error goes to the same file, so a warning from the viewer would
  // break the comparisons below.
  cli::write_file(work_.file("viewer.sh"),
                  "#!/bin/sh\nexec " + work_.file("viewer") + " >> " + out + " 2>&1\n");
  cli::run({"/bin/chmod", "+x", work_.file("viewer.sh")});
  bus_.add_service(id, work_.file("viewer.sh"));

  cli::Result r = yapplication({"list-apps"}, options_);
  EXPECT_EQ(r.out, id + "\n") << r.err;
  r = yapplication({"list-actions", id}, options_);
  EXPECT_EQ(r.out, "unlock\nquit\n") << r.err;

  cli::Options with_startup_id = options_;
  with_startup_id.env["DESKTOP_STARTUP_ID"] = "launch-1";
  r = yapplication({"launch", id}, with_startup_id);
  EXPECT_EQ(r.status, 0) << r.err;
  // From here on `expected` holds everything the viewer has said since it started. Each step
  // appends its part and compares the whole file.
  std::string expected = "startup\nactivate launch-1\n";
  EXPECT_EQ(wait_for_file(out, expected), expected);

  struct Case {
    std::vector<std::string> words;
    std::string error;   // a piece of standard error; empty: success
    std::string output;  // what the viewer then says
  };
  const Case cases[] = {
      {{"action", id, "zoom", "150"}, "", "zoom 150%\n"},
      {{"action", id, "zoom"}, "The action 'zoom' takes one parameter of type 'i'", ""},
      {{"action", id, "zoom", "'big'"}, "The action 'zoom' takes one parameter of type 'i'", ""},
      {{"action", id, "nope"}, "The application has no action 'nope'", ""},
      {{"action", id, "print"}, "The action 'print' is disabled", ""},
      {{"action", id, "unlock", "1"}, "The action 'unlock' takes no parameter", ""},
      {{"action", id, "unlock"}, "", "unlocked\n"},
      {{"action", id, "print"}, "", "print\n"},
      {{"launch", id, "a.txt", "/x/b c.txt"},
       "",
       "open 2: file://" + work_.path() + "/a.txt file:///x/b%20c.txt\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words.back());
    r = yapplication(c.words, options_);
    EXPECT_EQ(r.status, c.error.empty() ? 0 : 1) << r.err;
    if (!c.error.empty()) {
      EXPECT_NE(r.err.find("YDBus.Error:org.freedesktop.DBus.Error.InvalidArgs: " + c.error),
                std::string::npos)
          << r.err;
    }
    expected += c.output;
    // The refused requests leave the viewer running and silent: the next
    // good one is answered, with nothing said in between.
    if (!c.output.empty()) {
      // After a refused request there is no new text to wait for, so the comparison is left to the
      // next row with output. For instance, "unlocked" must follow "zoom 150%" directly although
      // five requests were refused in between.
      EXPECT_EQ(wait_for_file(out, expected), expected);
    }
  }

  // Second instances hand over their files or their activation and end.
  r = cli::run({work_.file("viewer"), "c.txt"}, options_);
  EXPECT_EQ(r.status, 0) << r.err;
  // The second process prints nothing itself; the line appears in the output of the first one,
  // which shows that the file was handed over.
  EXPECT_EQ(r.out, "");
  expected += "open 1: file://" + work_.path() + "/c.txt\n";
  EXPECT_EQ(wait_for_file(out, expected), expected);
  with_startup_id.env["DESKTOP_STARTUP_ID"] = "second-2";
  r = cli::run({work_.file("viewer")}, with_startup_id);
  EXPECT_EQ(r.status, 0) << r.err;
  expected += "activate second-2\n";
  EXPECT_EQ(wait_for_file(out, expected), expected);

  const std::string ydbus = in_prefix("bin/ydbus");
  r = cli::run({ydbus, "call", "--session", "--dest", id, "--object-path", path, "--method",
                "org.freedesktop.Application.Activate", "@a{sv} {}"},
               options_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "()\n");
  // No startup id was passed in the empty dictionary, so the line is the bare word, unlike those
  // of the launches above.
  expected += "activate\n";
  EXPECT_EQ(wait_for_file(out, expected), expected);
  r = cli::run({ydbus, "call", "--session", "--dest", id, "--object-path", path, "--method",
                "org.freedesktop.Application.ActivateAction", "'zoom'"},
               options_);
  // ActivateAction needs more than the name of the action, so this call is refused as a usage
  // error. The viewer's output is not expected to change.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("org.freedesktop.DBus.Error.InvalidArgs"), std::string::npos) << r.err;
  r = cli::run({ydbus, "introspect", "--session", "--dest", id, "--object-path", path}, options_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  interface org.freedesktop.Application {\n    methods:\n"
                       "      Activate(in  a{sv} platform_data);\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("      ActivateAction(in  s action_name,\n"), std::string::npos) << r.out;

  r = yapplication({"action", id, "quit"}, options_);
  EXPECT_EQ(r.status, 0) << r.err;
  expected += "quit\nshutdown\n";
  EXPECT_EQ(wait_for_file(out, expected), expected);
  // The name goes with it.
  for (int i = 0; i < 100; i++) {
    // Asks the bus itself whether the name still has an owner, up to 100 times with 50 ms between.
    // The viewer prints its last line before its connection is gone, so a single question could
    // come too early. The last answer is kept for the check after the loop.
    r = cli::run(
        {ydbus, "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
         "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "'" + id + "'"},
        options_);
    if (r.out == "(false,)\n") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(r.out, "(false,)\n") << r.err;
}

// The rest of the interface from a program of its own: the action
// interfaces, a subclass, the properties, the inactivity timeout, an
// instance that runs beside the owner of its id, and no bus at all.
TEST_F(InstalledApplication, ProgramUsesActionsSubclassesAndTimeouts) {
  build("program", INSTALL_FIXTURES "/application-program.c");
  for (std::vector<std::string> words :
       {std::vector<std::string>{"actions"}, {"inactive", "org.example.Local"}}) {
    words.insert(words.begin(), work_.file("program"));
    cli::Result r = cli::run(words, options_);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The program's path was inserted in front, so words[1] is the mode: "actions" must print "ok
    // actions".
    EXPECT_EQ(r.out, "ok " + words[1] + "\n") << r.err;
  }

  // Started by the bus, it answers the request that started it, once, and
  // ends after its inactivity timeout.
  cli::write_file(work_.file("demo.sh"), "#!/bin/sh\nexec " + work_.file("program") +
                                             " inactive org.example.Demo > " +
                                             work_.file("demo.out") + " 2>&1\n");
  cli::run({"/bin/chmod", "+x", work_.file("demo.sh")});
  // The launch below finds no running instance, so the bus starts this script. The program's
  // result can be seen only through the file it writes, since it is no child of the test.
  bus_.add_service("org.example.Demo", work_.file("demo.sh"));
  EXPECT_EQ(yapplication({"launch", "org.example.Demo"}, options_).status, 0);
  EXPECT_EQ(wait_for_file(work_.file("demo.out"), "ok inactive\n"), "ok inactive\n");

  cli::Process viewer({work_.file("viewer")}, options_);
  // The viewer has to own its id before the next program starts, as that one is meant to run
  // beside an existing owner.
  ASSERT_TRUE(viewer.wait_for_output("startup\nactivate\n")) << viewer.out() << viewer.err();
  cli::Result r = cli::run({work_.file("program"), "non-unique", "org.example.Viewer"}, options_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok non-unique\n");
  EXPECT_EQ(yapplication({"action", "org.example.Viewer", "quit"}, options_).status, 0);
  EXPECT_EQ(viewer.wait(), 0);
  // There is no second "activate" or "startup": the non-unique instance did not pass its
  // activation on to the owner of the id.
  EXPECT_EQ(viewer.out(), "startup\nactivate\nquit\nshutdown\n");

  cli::Options no_bus = options_;
  // The address points to a socket that does not exist, so connecting fails at once. The viewer
  // must then report the failure and exit with 1 instead of running unregistered.
  no_bus.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + work_.file("no-bus");
  r = cli::run({work_.file("viewer")}, no_bus);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot register org.example.Viewer on the session bus"), std::string::npos)
      << r.err;
}

}  // namespace
