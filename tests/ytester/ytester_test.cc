// ytester running real test programs: one on the framework, one scripted.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"

namespace {

// What one run leaves behind: the status and console output in result, and the text of the XML
// report. report stays empty when the runner left no report file, so searches in it then find
// nothing.
struct Outcome {
  cli::Result result;
  std::string report;
};

// Runs the runner with -o pointing into a directory of its own, ahead of the caller's arguments.
// The script is put in YTEST_SCRIPT even when it is empty and replaces an entry of that name in
// env. The scripted program takes its commands from there; the framework program does not read it
// and is steered through env instead.
Outcome ytester(const std::vector<std::string> &args, const std::string &script = "",
                std::map<std::string, std::optional<std::string>> env = {}) {
  cli::TempDir dir;
  std::vector<std::string> argv{cli::tool("ytester"), "-o", dir.file("report.xml")};
  argv.insert(argv.end(), args.begin(), args.end());
  cli::Options options;
  options.env = std::move(env);
  options.env["YTEST_SCRIPT"] = script;
  Outcome run;
  run.result = cli::run(argv, options);
  // The report has to be copied out here, because dir lives only until this function returns.
  if (cli::file_exists(dir.file("report.xml"))) run.report = cli::read_file(dir.file("report.xml"));
  return run;
}

// Counts matches that may overlap, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
size_t count(const std::string &text, const std::string &needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
  return n;
}

// The report must be well-formed XML whenever the runner finished.
void expect_well_formed(const std::string &report) {
  cli::TempDir dir;
  cli::write_file(dir.file("r.xml"), report);
  cli::Result lint = cli::run({"/usr/bin/xmllint", "--noout", dir.file("r.xml")});
  // On failure the linter's complaint is followed by the whole report, because the file it names
  // is a temporary one.
  EXPECT_EQ(lint.status, 0) << lint.err << report;
}

// Both paths come from macros that must be defined as string literals when this file is compiled.
const std::string kScripted = SCRIPTED_PROG;
const std::string kFramework = FRAMEWORK_PROG;

}  // namespace

TEST(YTester, UsageVersionAndModes) {
  cli::Result r = cli::run({cli::tool("ytester")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("Usage:\nytester [OPTIONS] testprogram...\n\nHelp Options:\n", 0), 0u);
  EXPECT_NE(r.out.find("  --verbose                     Report success per testcase\n"),
            std::string::npos);

  r = cli::run({cli::tool("ytester"), "-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("ytester version ", 0), 0u);

  r = cli::run({cli::tool("ytester"), kScripted, "-h"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage:\n", 0), 0u);

  // A mode that names nothing, the empty one at the end included, is fatal.
  for (const char *bad : {"-m=fast", "-m"}) {
    r = cli::run({cli::tool("ytester"), kScripted, bad});
    EXPECT_EQ(r.status, 128 + 6) << bad;
    EXPECT_NE(r.err.find(std::string("unknown test mode: -m ") + (bad[2] ? "fast" : "")),
              std::string::npos)
        << r.err;
  }

  // A report that cannot be opened is a message and status 1, not an abort,
  // and no test runs.
  cli::TempDir dir;
  cli::write_file(dir.file("file"), "");
  for (const std::string &bad : {dir.file("absent/report.xml"), dir.file("file/report.xml")}) {
    r = cli::run({cli::tool("ytester"), "-o", bad, kScripted});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Failed to open log file '" + bad + "': ", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(YTester, ChildArgumentVector) {
  cli::TempDir dir;
  std::string argv_file = dir.file("argv");
  // Options are given in both spellings, with "=" and as a separate argument, to show that they
  // reach the program in one form. The argv command makes the program write the vector it received
  // to a file in this test's own directory.
  Outcome run = ytester({kScripted, "-p=/a", "-p", "/b", "-s=/x", "-s=/y", "--test-arg=A",
                         "--test-arg", "B", "--seed=S1", "-m", "perf", "-m=no-undefined", "-m=slow",
                         "-l", "-k", "-q", "--verbose", "-pfoo"},
                        "argv " + argv_file);
  // "-pfoo" is not an option: it names a second program, which cannot start.
  EXPECT_EQ(run.result.status, 1);
  // Repeated values arrive in reverse, B before A, while the modes come in an order of their own:
  // slow, perf, no-undefined, although they were given as perf, no-undefined, slow. --quiet is
  // passed on even though --verbose decides what the runner's console shows.
  std::vector<std::string> expected{kScripted,      "B",        "A",       "--quiet",
                                    "--keep-going", "-m=slow",  "-m=perf", "-m=no-undefined",
                                    "-l",           "--seed=S1"};
  std::string got = cli::read_file(argv_file);
  std::string want;
  for (const auto &a : expected) want += a + "\n";
  EXPECT_EQ(got.substr(0, want.size()), want);
  // The descriptor number is not predictable, so the vector is compared exactly up to that
  // argument and only searched after it. The paths and skips behind it are reversed too: /b before
  // /a, /y before /x.
  std::string rest = got.substr(want.size());
  EXPECT_EQ(rest.rfind("--YTestLogFD=", 0), 0u) << rest;
  EXPECT_NE(rest.find("\n-p=/b\n-p=/a\n-s=/y\n-s=/x\n"), std::string::npos) << rest;
  // --verbose after -q wins: the console shows the per-program lines.
  EXPECT_NE(run.result.out.find("TEST: " + kScripted + "... (pid="), std::string::npos);
  EXPECT_NE(run.result.out.find("FAIL: -pfoo\n"), std::string::npos);
  EXPECT_NE(run.result.err.find("Failed to execute test binary: -pfoo: "), std::string::npos);
}

TEST(YTester, CrashInThirdCaseRestartsBehindItWhenKeepingGoing) {
  Outcome run = ytester({"-k", kFramework}, "", {{"CRASH_THIRD", "1"}});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(count(run.result.out, "TEST: "), 1u);
  // The restart counts as the same program: one "TEST: " line, but one "(pid=" for each of the two
  // processes.
  EXPECT_EQ(count(run.result.out, "(pid="), 2u);
  EXPECT_NE(run.result.out.find("FAIL: " + kFramework + "\n"), std::string::npos);
  expect_well_formed(run.report);
  EXPECT_EQ(count(run.report, "<testbinary path="), 2u);
  EXPECT_NE(run.report.find("    <testcase path=\"/seq/three\">\n"
                            "      <error>"),
            std::string::npos)
      << run.report;
  EXPECT_NE(run.report.find("assertion failed (1 + 1 == 3): (2 == 3)</error>"), std::string::npos);
  // The crashed case never sent its stop record, so the runner closes it itself, with a duration
  // of zero and -256 in place of an exit status.
  EXPECT_NE(
      run.report.find("      <duration>0.000000</duration>\n"
                      "      <status exit-status=\"-256\" n-forks=\"0\" result=\"failed\"/>\n"),
      std::string::npos)
      << run.report;
  // The second attempt resumes at the fourth case.
  size_t second = run.report.find("<testbinary path=", run.report.find("<testbinary path=") + 1);
  // From here on the text belongs to the second process. CRASH_THIRD is still set for it, so the
  // run gets to the fourth and fifth cases only because the third is not run again.
  std::string tail = run.report.substr(second);
  EXPECT_EQ(tail.find("/seq/one"), std::string::npos);
  EXPECT_NE(tail.find("<testcase path=\"/seq/four\">"), std::string::npos);
  EXPECT_NE(tail.find("<testcase path=\"/seq/five\">"), std::string::npos);
  EXPECT_NE(run.result.out.find("YTester: last random seed: "), std::string::npos);
}

TEST(YTester, CrashWithoutKeepGoingEndsTheRunner) {
  Outcome run = ytester({kFramework, kScripted}, "", {{"CRASH_THIRD", "1"}});
  // 143 is 128 plus SIGTERM (15). Without -k a failing case takes the runner down too, which is
  // why the report below lacks its closing tag.
  EXPECT_EQ(run.result.status, 128 + 15);
  EXPECT_EQ(count(run.result.out, "TEST: "), 1u);  // the second program never ran
  EXPECT_EQ(run.report.find("</ytester>"), std::string::npos);
}

TEST(YTester, FrameworkReportsAndSelection) {
  Outcome run = ytester({kFramework, "-s=/seq/two", "--verbose"});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  expect_well_formed(run.report);
  EXPECT_NE(run.report.find("    <testcase path=\"/seq/two\" skipped=\"1\"/>\n"),
            std::string::npos);
  EXPECT_NE(run.report.find("      <message>\nhello &amp; &lt;goodbye&gt;\n      </message>\n"),
            std::string::npos)
      << run.report;
  // 0.125 and 12345.5 are exact in binary, so their decimal text can be compared literally.
  EXPECT_NE(run.report.find("      <performance minimize=\"1\" maximize=\"0\" value=\"0.125\">\n"
                            "        time per item\n      </performance>\n"),
            std::string::npos);
  EXPECT_NE(run.report.find("value=\"12345.5\""), std::string::npos);
  // Verbose console: a padded line per started case, none for the skipped one.
  std::string line =
      std::string(2, ' ') + std::string("/seq/one:") + std::string(59, ' ') + " OK\n";
  // The path column is 70 wide: 2 spaces of indentation, 9 characters of "/seq/one:" and 59 of
  // padding, followed by " OK".
  EXPECT_NE(run.result.out.find(line), std::string::npos) << run.result.out;
  EXPECT_EQ(run.result.out.find("/seq/two"), std::string::npos);

  // -l lists the selected paths on the console, even with -q, and runs nothing.
  run = ytester({"-q", "-l", "-p=/seq/f", "-p=/seq/one", kFramework});
  // A -p path matches whole components, not leading text: /seq/f selects neither /seq/four nor
  // /seq/five.
  EXPECT_EQ(run.result.out, "/seq/one\n");
  run = ytester({"-q", "-l", "-p=/seq", "-s=/seq/three", kFramework});
  // Here -p=/seq selects all five cases below it, and -s then takes /seq/three away.
  EXPECT_EQ(run.result.out, "/seq/one\n/seq/two\n/seq/four\n/seq/five\n");
}

TEST(YTester, SoftFailureAndExitStatus) {
  // y_test_fail: the case closes failed, the program goes on with -k.
  Outcome run = ytester({"-k", kFramework}, "", {{"SOFT_FAIL", "1"}});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.report.find("<testcase path=\"/seq/five\">"), std::string::npos);
  // y_test_fail lets the case finish and send its own stop record, so a real status of 1 is
  // recorded, unlike the -256 of a case cut off by a crash.
  EXPECT_NE(run.report.find("exit-status=\"1\" n-forks=\"0\" result=\"failed\""),
            std::string::npos);

  // Exit 1 after passing every case: FAIL on the console, runner status 0.
  run = ytester({"-k", kScripted}, "binary\nstart /ok\nstop 0\nexit 1");
  // The runner's status follows the cases, not the exit status of the program. Both have to be
  // checked, since the console line says FAIL for the same run.
  EXPECT_EQ(run.result.status, 0);
  EXPECT_NE(run.result.out.find("FAIL: " + kScripted), std::string::npos);

  // No log at all and exit 0: PASS.
  run = ytester({kScripted}, "");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_NE(run.result.out.find("PASS: " + kScripted + "\n"), std::string::npos);
  expect_well_formed(run.report);

  // -q: no per-program lines.
  run = ytester({"-q", kScripted}, "");
  EXPECT_EQ(run.result.out, "");

  // -q still names the seed of a failing case.
  run = ytester({"-q", "-k", kScripted}, "binary\nstart /f\nstop 1");
  EXPECT_EQ(run.result.status, 1);
  // The seed is the second string of the binary record, which the scripted program fills with
  // seed-1234. Without that command there would be no seed to print.
  EXPECT_EQ(run.result.out, "YTester: last random seed: seed-1234\n");
}

TEST(YTester, ProgramThatCannotBeExecuted) {
  Outcome run = ytester({"-k", "/nonexistent/test-program"});
  EXPECT_EQ(run.result.status, 1);
  // The program is announced before it is started, so a failed start still leaves a complete pair
  // of lines, with 0 as the process number.
  EXPECT_EQ(run.result.out,
            "TEST: /nonexistent/test-program... (pid=0)\nFAIL: /nonexistent/test-program\n");
  EXPECT_NE(run.result.err.find("Failed to execute test binary: /nonexistent/test-program: "),
            std::string::npos);
  expect_well_formed(run.report);
  // The duration follows the opening tag directly: no record arrived, so there is no binary, seed
  // or case element in between.
  EXPECT_NE(run.report.find("  <testbinary path=\"/nonexistent/test-program\">\n"
                            "    <duration>"),
            std::string::npos)
      << run.report;
}

TEST(YTester, ReportEscapingSplittingAndIndentation) {
  // Two kinds of line break are at work in the script. A real one separates commands; the two
  // characters \n inside a text are turned into a line feed by the program's unescape(). The error
  // text is therefore "a", "b" and an empty rest after the last feed, which gives three error
  // elements.
  Outcome run = ytester({"-k", "--verbose", kScripted},
                        "binary\nstart /a&b<c\nerror a\\nb\\n\nmin 2.5 small & fast\nstop 0\n"
                        "message outside\nskip /s<kip");
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  expect_well_formed(run.report);
  EXPECT_NE(run.report.find("    <binary file=\"" + kScripted +
                            "\"/>\n"
                            "    <random-seed>seed-1234</random-seed>\n"),
            std::string::npos);
  EXPECT_NE(run.report.find("    <testcase path=\"/a&amp;b&lt;c\">\n"), std::string::npos);
  EXPECT_NE(
      run.report.find("      <error>a</error>\n      <error>b</error>\n      <error></error>\n"),
      std::string::npos)
      << run.report;
  // 0.25 is the third number in each stop record the scripted program sends; the first is the
  // status given in the script.
  EXPECT_NE(run.report.find("      <duration>0.250000</duration>\n"
                            "      <status exit-status=\"0\" n-forks=\"0\" result=\"success\"/>\n"
                            "    </testcase>\n"),
            std::string::npos);
  EXPECT_NE(run.report.find("    <testcase path=\"/s&lt;kip\" skipped=\"1\"/>\n"),
            std::string::npos);
  // The console shows the path unescaped.
  EXPECT_NE(run.result.out.find("  /a&b<c:"), std::string::npos);

  // A path of 69 characters plus its colon fills the column: no padding.
  std::string long_path = "/" + std::string(68, 'x');
  run = ytester({"--verbose", kScripted}, "start " + long_path + "\nstop 0");
  EXPECT_NE(run.result.out.find("... (pid="), std::string::npos);
  // The line break in front of the path shows that the two spaces of indentation are gone as well:
  // 69 characters and the colon already make 70.
  EXPECT_NE(run.result.out.find("\n" + long_path + ": OK\n"), std::string::npos) << run.result.out;
}

TEST(YTester, HostileLogsAreReported) {
  // Garbage on the pipe becomes one error element; the run goes on.
  Outcome run = ytester({"-k", kScripted}, "binary\nstart /a\nstop 0\ngarbage\nstart /never");
  EXPECT_EQ(run.result.status, 0);
  expect_well_formed(run.report);
  EXPECT_NE(run.report.find("<error>malformed test log data"), std::string::npos) << run.report;
  // Once the log is malformed, nothing behind the bad bytes is interpreted, so the start record
  // sent after the garbage leaves no trace.
  EXPECT_EQ(run.report.find("/never"), std::string::npos);

  // A record cut short by the child's exit.
  run = ytester({"-k", kScripted}, "binary\ntruncate x");
  EXPECT_EQ(run.result.status, 1);
  // The program sends half of a record and exits with 3. This is worded differently from garbage,
  // because what arrived is a valid beginning, and here the run does fail.
  EXPECT_NE(run.report.find("<error>truncated test log message"), std::string::npos);

  // Records of a known kind without their payload are refused, not read.
  run = ytester({"-k", kScripted}, "short 5\nshort 6\nshort 2\nshort 7");
  EXPECT_EQ(run.result.status, 0);
  // Each of the four records yields an error of its own, so one that is refused does not stop the
  // reading of the next, as garbage does.
  EXPECT_EQ(count(run.report, "<error>incomplete "), 4u) << run.report;

  // Numbers no exit status can hold are clamped, not converted blindly.
  run = ytester({"-k", kScripted}, "start /big\nstop 1e300\nstart /nan\nstop nan");
  // 1e300 is clamped to the largest int and NaN is written as the smallest. -k is needed to get
  // both in one run, since the first case already closes as failed.
  EXPECT_NE(run.report.find("exit-status=\"2147483647\""), std::string::npos) << run.report;
  EXPECT_NE(run.report.find("exit-status=\"-2147483648\""), std::string::npos) << run.report;

  // A stop without a start is refused with a critical report.
  run = ytester({"-k", kScripted}, "stop 1");
  EXPECT_NE(run.result.err.find("testcase_open > 0"), std::string::npos);
  // The refused record carried status 1, yet the run succeeds: a stop without an open case does
  // not count as a failure.
  EXPECT_EQ(run.result.status, 0);
}

TEST(YTester, GrandchildHoldingThePipeDoesNotHangTheRunner) {
  auto start = std::chrono::steady_clock::now();
  Outcome run = ytester({kScripted}, "binary\nhold\nstart /a\nstop 0");
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.result.status, 0);
  // The forked holder sleeps for 20 seconds with the log pipe open. A runner that waited for the
  // end of the pipe would need at least that long, so the limit has to stay below 20.
  EXPECT_LT(seconds, 15.0);
  // The case was sent after the fork, so this shows that the runner still reads what the program
  // wrote before it exited.
  EXPECT_NE(run.report.find("<testcase path=\"/a\">"), std::string::npos);
}

TEST(YTester, SelfTest) {
  cli::Result r = cli::run({cli::tool("ytester"), "--ytester-selftest", "-k"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("/ytester/fixture-test: OK"), std::string::npos) << r.out;
  // Everything after the switch is the framework's: -l lists instead of running.
  r = cli::run({cli::tool("ytester"), "--ytester-selftest", "-l"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The whole output is compared, so a line from an executed test would make this fail.
  EXPECT_EQ(r.out, "/ytester/fixture-test\n");
}

TEST(YTester, ProgramEndingInsideATestCaseFails) {
  // Status 0 in the middle of a case: the case is recorded as failed, and the
  // console says the same of the program, not PASS.
  Outcome run = ytester({"-k", kFramework}, "", {{"EXIT_IN_THIRD", "1"}});
  EXPECT_EQ(run.result.status, 1);
  EXPECT_NE(run.result.out.find("FAIL: " + kFramework + "\n"), std::string::npos) << run.result.out;
  EXPECT_EQ(run.result.out.find("PASS"), std::string::npos) << run.result.out;
  // The program is started again behind the third case, just as after a crash, although its exit
  // status was 0.
  EXPECT_EQ(count(run.result.out, "(pid="), 2u);
  expect_well_formed(run.report);
  EXPECT_NE(run.report.find("<status exit-status=\"-256\" n-forks=\"0\" result=\"failed\"/>"),
            std::string::npos)
      << run.report;
  EXPECT_NE(run.report.find("<testcase path=\"/seq/five\">"), std::string::npos);

  // Without -k the failed case ends the runner, as any failure does.
  run = ytester({kFramework}, "", {{"EXIT_IN_THIRD", "1"}});
  EXPECT_EQ(run.result.status, 128 + 15);
  EXPECT_EQ(run.result.out.find("PASS"), std::string::npos);
}

TEST(YTester, ReportParsesWhateverBytesTheProgramSends) {
  const std::string fffd = "\xEF\xBF\xBD";
  // sent goes into the script as raw bytes and written is what the report must hold. sent must
  // contain neither a zero byte, which would end the environment variable, nor a line feed, which
  // would end the command. Broken input may need several replacements: the surrogate ED A0 80
  // becomes three, while C2 85 is one valid but forbidden character and becomes one.
  struct Case {
    const char *what;
    std::string sent, written;
  } cases[] = {
      {"terminal colour codes", "\x1b[31mred\x1b[0m", fffd + "[31mred" + fffd + "[0m"},
      {"other control characters",
       "a\x01\x7f"
       "b\tc\rd",
       "a" + fffd + fffd + "b\tc\rd"},
      {"a lone continuation byte", "x\x80y", "x" + fffd + "y"},
      {"a sequence cut short", "x\xE2\x82y", "x" + fffd + "y"},
      {"an overlong form", "\xC0\xAF", fffd + fffd},
      {"a surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"a C1 control", "\xC2\x85", fffd},
      {"a non-character", "\xEF\xBF\xBF", fffd},
      {"valid text stays", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80 & <",
       "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80 &amp; &lt;"},
  };
  for (const Case &c : cases) {
    // The same bytes take three ways into the report: as an attribute in the case path, as a
    // message and as an error.
    Outcome run = ytester({"-k", kScripted}, "binary\nstart /p" + c.sent + "\nmessage " + c.sent +
                                                 "\nerror " + c.sent + "\nstop 0");
    EXPECT_EQ(run.result.status, 0) << c.what << run.result.err;
    expect_well_formed(run.report);
    EXPECT_NE(run.report.find("<testcase path=\"/p" + c.written + "\">"), std::string::npos)
        << c.what << "\n"
        << run.report;
    EXPECT_NE(run.report.find("<message>\n" + c.written + "\n"), std::string::npos) << c.what;
    EXPECT_NE(run.report.find("<error>" + c.written + "</error>"), std::string::npos) << c.what;
  }
}

namespace {

// A file system of 64 KiB in the test's directory, or an empty path.
struct SmallFileSystem {
  // The result of mkdir is not looked at, since mount fails without the directory. An empty path
  // tells both the caller and the destructor that nothing is mounted.
  explicit SmallFileSystem(const std::string &at) : path(at) {
    mkdir(at.c_str(), 0700);
    if (mount("ytester-test", at.c_str(), "tmpfs", 0, "size=64k") != 0) path.clear();
  }
  ~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the tree at once, even if something still has a file open
    // on it.
    if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
  }
  std::string path;
};

// A script of n passing cases: a report of about 150 bytes each.
std::string passing_cases(int n) {
  std::string script = "binary";
  // The line feed leads each command, so the script ends without one. It travels in a single
  // environment variable, whose length Linux limits: 2000 cases make about 47,000 bytes, and a
  // much larger n could keep the runner from starting.
  for (int i = 0; i < n; i++) script += "\nstart /case/" + std::to_string(i) + "\nstop 0";
  return script;
}

}  // namespace

// Runs two programs of `cases` passing cases each with the report at
// `report`, where writing it fails.
void expect_report_lost(const std::string &report, int cases) {
  cli::Options options;
  options.env["YTEST_SCRIPT"] = passing_cases(cases);
  // The same program is named twice, so a run that wrongly went on would show up as a second
  // "TEST: " line. All cases pass and -k is given, which leaves the lost report as the reason for
  // status 1.
  cli::Result r =
      cli::run({cli::tool("ytester"), "-k", "-o", report, kScripted, kScripted}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed to write log file '" + report + "': No space left on device\n"),
            std::string::npos)
      << r.err;
  // The run ends there: the second program never starts.
  EXPECT_EQ(count(r.out, "TEST: "), 1u) << r.out;
  EXPECT_EQ(r.out.find("PASS"), std::string::npos) << r.out;
}

TEST(YTester, ReportOnAFullDeviceEndsTheRunWithStatusOne) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  cli::TempDir dir;
  std::string full = dir.file("full");
  // Character device 1, 7 is the Linux full device: it can be opened, but every write fails with
  // ENOSPC. So the error shows up on writing, not on opening as with a missing directory.
  ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << strerror(errno);
  expect_report_lost(full, 3);

  // Found out while a warning is logged: the warning is still shown.
  cli::Result r =
      cli::run({cli::tool("ytester"), "-k", "-o", full, "/nonexistent/program", kScripted});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed to execute test binary: /nonexistent/program: "), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Failed to write log file '" + full + "': No space left on device\n"),
            std::string::npos)
      << r.err;
  // Not even -k carries the run on to the second program once the report is lost.
  EXPECT_EQ(count(r.out, "TEST: "), 1u) << r.out;
}

TEST(YTester, LostReportIsSaidInTheUsersLanguage) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  cli::TempDir dir;
  std::string full = dir.file("full");
  ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << strerror(errno);
  cli::Options options;
  options.env["YTEST_SCRIPT"] = passing_cases(1);
  // LANGUAGE chooses the German messages, while LC_ALL sets UTF-8 as the character set, which the
  // German quotation marks around the file name need.
  options.env["LC_ALL"] = "C.UTF-8";
  options.env["LANGUAGE"] = "de";
  cli::Result r = cli::run({cli::tool("ytester"), "-o", full, kScripted}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Protokolldatei \xE2\x80\x9E" + full +
                       "\xE2\x80\x9C konnte nicht geschrieben werden"),
            std::string::npos)
      << r.err;
}

TEST(YTester, ReportOnAFileSystemThatFillsUpEndsTheRunWithStatusOne) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  cli::TempDir dir;
  SmallFileSystem small(dir.file("small"));
  if (small.path.empty()) GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
  // Far more report than fits: it fills up while the cases run. The report
  // is replaced whole, so the previous one is still there, and nothing else.
  cli::write_file(small.path + "/report.xml", "previous report\n");
  expect_report_lost(small.path + "/report.xml", 2000);
  EXPECT_EQ(cli::read_file(small.path + "/report.xml"), "previous report\n");
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(small.path))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"report.xml"});
}

TEST(YTester, LostStandardOutputIsStatusOne) {
  struct Case {
    std::vector<std::string> args;
    int status_when_written;
  } cases[] = {
      {{"-h"}, 0},
      {{"-v"}, 0},
      {{}, 1},
      {{"-k", kScripted}, 0},
      {{"--ytester-selftest"}, 0},
      {{"--ytester-selftest", "--help"}, 0},
  };
  for (const Case &c : cases) {
    // The second "sh" becomes $0, so "$@" starts at the runner's path. exec replaces the shell,
    // which makes the status seen here the runner's own.
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" >/dev/full", "sh",
                                  cli::tool("ytester")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    cli::Options options;
    options.env["YTEST_SCRIPT"] = "binary\nstart /a\nstop 0";
    cli::Result r = cli::run(argv, options);
    std::string what;
    for (const std::string &arg : c.args) what += arg + " ";
    EXPECT_EQ(r.status, 1) << what;
    // The row without arguments has status 1 either way, so only this message shows that the loss
    // was noticed there.
    EXPECT_NE(r.err.find("Failed to write to standard output: No space left on device\n"),
              std::string::npos)
        << what << r.err;
    // Written somewhere that takes it, the same run has its usual status.
    std::vector<std::string> plain{cli::tool("ytester")};
    plain.insert(plain.end(), c.args.begin(), c.args.end());
    // The options are the same as before and just the redirection is gone, so a status that
    // differs from the first run comes from the lost output.
    EXPECT_EQ(cli::run(plain, options).status, c.status_when_written) << what;
  }
}
