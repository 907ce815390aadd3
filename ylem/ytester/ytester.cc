// ytester: runs test programs written against the test framework, reads
// their binary test log from a pipe, prints console lines and writes an XML
// report. This file reads the command line; the run is ytester-run.cc.
#include <ylem.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ylem/config.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/tool.h"
#include "ylem/output.h"
#include "ytester-run.h"

namespace {

ytester::Settings settings;
bool ytester_selftest = false;

void usage(bool just_version) {
  if (just_version) {
    y_print("ytester version %d.%d.%d\n", YLEM_MAJOR_VERSION, YLEM_MINOR_VERSION,
            YLEM_MICRO_VERSION);
    return;
  }
  y_print("Usage:\n");
  y_print("ytester [OPTIONS] testprogram...\n\n");
  y_print("Help Options:\n");
  y_print("  -h, --help                    Show this help message\n\n");
  y_print("Utility Options:\n");
  y_print("  -v, --version                 Print version informations\n");
  y_print("  --y-fatal-warnings            Make warnings fatal (abort)\n");
  y_print("  -k, --keep-going              Continue running after tests failed\n");
  y_print("  -l                            List paths of available test cases\n");
  y_print("  -m {perf|slow|thorough|quick} Run test cases according to mode\n");
  y_print("  -m {undefined|no-undefined}   Run test cases according to mode\n");
  y_print("  -p=TESTPATH                   Only start test cases matching TESTPATH\n");
  y_print("  -s=TESTPATH                   Skip test cases matching TESTPATH\n");
  y_print("  --seed=SEEDSTRING             Start tests with random seed SEEDSTRING\n");
  y_print("  -o=LOGFILE                    Write the test log to LOGFILE\n");
  y_print("  -q, --quiet                   Suppress per test binary output\n");
  y_print("  --verbose                     Report success per testcase\n");
}

// Matches "NAME=VALUE" or "NAME VALUE" at argv[i]; clears the used slots.
// Returns true when argv[i] was the option, with *value set when one was
// there (none when the option ended the vector).
bool take_option(char **argv, int argc, int &i, const char *name, const char **value) {
  size_t n = strlen(name);
  if (strncmp(argv[i], name, n) != 0) return false;
  if (argv[i][n] == '=') {
    *value = argv[i] + n + 1;
  } else if (argv[i][n] == '\0') {
    if (i + 1 < argc) {
      argv[i] = nullptr;
      *value = argv[++i];
    } else {
      *value = nullptr;
    }
  } else {
    return false;
  }
  argv[i] = nullptr;
  return true;
}

void set_mode(const char *mode) {
  if (strcmp(mode, "perf") == 0) {
    settings.mode_perf = true;
  } else if (strcmp(mode, "slow") == 0 || strcmp(mode, "thorough") == 0) {
    settings.mode_quick = false;
  } else if (strcmp(mode, "quick") == 0) {
    settings.mode_quick = true;
    settings.mode_perf = false;
  } else if (strcmp(mode, "undefined") == 0) {
    settings.mode_undefined = true;
  } else if (strcmp(mode, "no-undefined") == 0) {
    settings.mode_undefined = false;
  } else {
    y_log("Ylem", Y_LOG_LEVEL_ERROR, "unknown test mode: -m %s", mode);
  }
}

void parse_args(int *argc_p, char ***argv_p) {
  int argc = *argc_p;
  char **argv = *argv_p;
  for (int i = 1; i < argc; i++) {
    const char *value = nullptr;
    if (strcmp(argv[i], "--y-fatal-warnings") == 0) {
      YLogLevelFlags fatal_mask = y_log_set_always_fatal(Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR);
      y_log_set_always_fatal(fatal_mask | Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_CRITICAL);
      argv[i] = nullptr;
    } else if (strcmp(argv[i], "--ytester-selftest") == 0) {
      ytester_selftest = true;
      argv[i] = nullptr;
      break;
    } else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      usage(false);
      exit(y_exit_status_checked(0));
    } else if (strcmp(argv[i], "-v") == 0 || strcmp(argv[i], "--version") == 0) {
      usage(true);
      exit(y_exit_status_checked(0));
    } else if (strcmp(argv[i], "--keep-going") == 0 || strcmp(argv[i], "-k") == 0) {
      settings.mode_fatal = false;
      argv[i] = nullptr;
    } else if (take_option(argv, argc, i, "-p", &value)) {
      if (value) settings.paths.insert(settings.paths.begin(), value);
    } else if (take_option(argv, argc, i, "-s", &value)) {
      if (value) settings.skipped_paths.insert(settings.skipped_paths.begin(), value);
    } else if (take_option(argv, argc, i, "--test-arg", &value)) {
      if (value) settings.args.insert(settings.args.begin(), value);
    } else if (take_option(argv, argc, i, "-o", &value)) {
      if (value) settings.output_filename = value;
    } else if (take_option(argv, argc, i, "-m", &value)) {
      set_mode(value ? value : "");
    } else if (strcmp(argv[i], "-q") == 0 || strcmp(argv[i], "--quiet") == 0) {
      settings.quiet = true;
      settings.verbose = false;
      argv[i] = nullptr;
    } else if (strcmp(argv[i], "--verbose") == 0) {
      settings.quiet = false;
      settings.verbose = true;
      argv[i] = nullptr;
    } else if (strcmp(argv[i], "-l") == 0) {
      settings.list_tests = true;
      argv[i] = nullptr;
    } else if (take_option(argv, argc, i, "--seed", &value)) {
      if (value) settings.seedstr = value;
    }
  }
  int e = 1;
  for (int i = 1; i < argc; i++) {
    if (argv[i]) {
      argv[e++] = argv[i];
      if (i >= e) argv[i] = nullptr;
    }
  }
  *argc_p = e;
}

void fixture_setup(void *fixture, const void *) {
  auto *value = static_cast<yuint *>(fixture);
  y_assert_cmphex(*value, ==, 0);
  *value = 0xdeadbeef;
}

void fixture_test(void *fixture, const void *) {
  y_assert_cmphex(*static_cast<yuint *>(fixture), ==, 0xdeadbeef);
  y_test_message("This is a test message API test message.");
  y_test_bug_base("http://www.example.org/bugtracker/");
  y_test_bug("123");
  y_test_bug_base("http://www.example.org/bugtracker?bug=%s&amp;related=1");
  y_test_bug("456");
}

void fixture_teardown(void *fixture, const void *) {
  y_assert_cmphex(*static_cast<yuint *>(fixture), ==, 0xdeadbeef);
}

int main_selftest(int argc, char **argv) {
  y_test_init(&argc, &argv, nullptr);
  y_test_add_vtable("/ytester/fixture-test", sizeof(yuint), nullptr, fixture_setup, fixture_test,
                    fixture_teardown);
  return y_test_run();
}

}  // namespace

int main(int argc, char **argv) {
  y_i18n_init();
  // The report's numbers are data for programs, written the same everywhere.
  setlocale(LC_NUMERIC, "C");
  y_set_prgname(argv[0]);
  y_tool_init("ytester");
  parse_args(&argc, &argv);
  if (ytester_selftest) return y_exit_status_checked(main_selftest(argc, argv));
  if (argc <= 1) {
    usage(false);
    return y_exit_status_checked(1);
  }
  std::vector<const char *> programs(argv + 1, argv + argc);
  return y_exit_status_checked(ytester::run(settings, programs));
}
