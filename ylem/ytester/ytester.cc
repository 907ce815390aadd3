// ytester: runs test programs written against the test framework, reads
// their binary test log from a pipe, prints console lines and writes an XML
// report. This file reads the command line; the run is ytester-run.cc.
#include <ylem.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "ylem/config.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/output.h"
#include "ytester-run.h"

namespace {

enum class Action {
  kNone,  // a second help line of the option above
  kHelp,
  kVersion,
  kFatalWarnings,
  kKeepGoing,
  kList,
  kMode,
  kPath,
  kSkippedPath,
  kSeed,
  kOutput,
  kQuiet,
  kVerbose,
  kTestArg,
  kSelftest,
};

// One option: its line in the help (null: not shown), the words that spell
// it, whether it takes a value ("NAME=VALUE" or "NAME VALUE") and what it
// does. Both the help and the parse read this table.
struct Option {
  const char *help_words;
  const char *description;
  std::array<const char *, 2> spellings;
  bool takes_value;
  Action action;
};

// The first row is the help group, the rest the utility options.
constexpr Option kOptions[] = {
    {"-h, --help", "Show this help message", {"-h", "--help"}, false, Action::kHelp},
    {"-v, --version", "Print version informations", {"-v", "--version"}, false, Action::kVersion},
    {"--y-fatal-warnings",
     "Make warnings fatal (abort)",
     {"--y-fatal-warnings"},
     false,
     Action::kFatalWarnings},
    {"-k, --keep-going",
     "Continue running after tests failed",
     {"--keep-going", "-k"},
     false,
     Action::kKeepGoing},
    {"-l", "List paths of available test cases", {"-l"}, false, Action::kList},
    {"-m {perf|slow|thorough|quick}",
     "Run test cases according to mode",
     {"-m"},
     true,
     Action::kMode},
    {"-m {undefined|no-undefined}", "Run test cases according to mode", {}, false, Action::kNone},
    {"-p=TESTPATH", "Only start test cases matching TESTPATH", {"-p"}, true, Action::kPath},
    {"-s=TESTPATH", "Skip test cases matching TESTPATH", {"-s"}, true, Action::kSkippedPath},
    {"--seed=SEEDSTRING",
     "Start tests with random seed SEEDSTRING",
     {"--seed"},
     true,
     Action::kSeed},
    {"-o=LOGFILE", "Write the test log to LOGFILE", {"-o"}, true, Action::kOutput},
    {"-q, --quiet", "Suppress per test binary output", {"-q", "--quiet"}, false, Action::kQuiet},
    {"--verbose", "Report success per testcase", {"--verbose"}, false, Action::kVerbose},
    {nullptr, nullptr, {"--test-arg"}, true, Action::kTestArg},
    {nullptr, nullptr, {"--ytester-selftest"}, false, Action::kSelftest},
};

void print_option_lines(std::span<const Option> rows) {
  for (const Option &option : rows)
    if (option.help_words) y_print("  %-30s%s\n", option.help_words, option.description);
}

void usage(bool just_version) {
  if (just_version) {
    y_print("ytester version %d.%d.%d\n", YLEM_MAJOR_VERSION, YLEM_MINOR_VERSION,
            YLEM_MICRO_VERSION);
    return;
  }
  std::span<const Option> rows(kOptions);
  y_print("Usage:\n");
  y_print("ytester [OPTIONS] testprogram...\n\n");
  y_print("Help Options:\n");
  print_option_lines(rows.first(1));
  y_print("\nUtility Options:\n");
  print_option_lines(rows.subspan(1));
}

// The option argv[i] spells, with its value when it takes one ("NAME=VALUE",
// or "NAME VALUE", whose value word is then used up; none when the option
// ended the vector). Clears the used slots.
const Option *take_option(char **argv, int argc, int &i, const char **value) {
  *value = nullptr;
  for (const Option &option : kOptions)
    for (const char *spelling : option.spellings) {
      if (!spelling) break;
      size_t n = strlen(spelling);
      if (strncmp(argv[i], spelling, n) != 0) continue;
      if (argv[i][n] == '=' && option.takes_value) {
        *value = argv[i] + n + 1;
      } else if (argv[i][n] != '\0') {
        continue;
      } else if (option.takes_value && i + 1 < argc) {
        argv[i] = nullptr;
        *value = argv[++i];
      }
      if (option.action != Action::kHelp && option.action != Action::kVersion) argv[i] = nullptr;
      return &option;
    }
  return nullptr;
}

void set_mode(ytester::Settings &settings, const char *mode) {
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

// Applies the options to settings and removes them from the vector; help
// and version end the process. True when the runner is to test itself.
bool parse_args(ytester::Settings &settings, int *argc_p, char ***argv_p) {
  int argc = *argc_p;
  char **argv = *argv_p;
  bool selftest = false;
  for (int i = 1; i < argc && !selftest; i++) {
    const char *value = nullptr;
    const Option *option = take_option(argv, argc, i, &value);
    switch (option ? option->action : Action::kNone) {
      case Action::kNone: break;
      case Action::kHelp: usage(false); exit(y_exit_status_checked(0));
      case Action::kVersion: usage(true); exit(y_exit_status_checked(0));
      case Action::kFatalWarnings: {
        YLogLevelFlags fatal_mask =
            y_log_set_always_fatal(Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR);
        y_log_set_always_fatal(fatal_mask | Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_CRITICAL);
        break;
      }
      case Action::kKeepGoing: settings.mode_fatal = false; break;
      case Action::kList: settings.list_tests = true; break;
      case Action::kMode: set_mode(settings, value ? value : ""); break;
      case Action::kPath:
        if (value) settings.paths.insert(settings.paths.begin(), value);
        break;
      case Action::kSkippedPath:
        if (value) settings.skipped_paths.insert(settings.skipped_paths.begin(), value);
        break;
      case Action::kSeed:
        if (value) settings.seedstr = value;
        break;
      case Action::kOutput:
        if (value) settings.output_filename = value;
        break;
      case Action::kQuiet:
        settings.quiet = true;
        settings.verbose = false;
        break;
      case Action::kVerbose:
        settings.quiet = false;
        settings.verbose = true;
        break;
      case Action::kTestArg:
        if (value) settings.args.insert(settings.args.begin(), value);
        break;
      case Action::kSelftest: selftest = true; break;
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
  return selftest;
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
  y_exit_on_out_of_memory("ytester");
  ytester::Settings settings;
  if (parse_args(settings, &argc, &argv)) return y_exit_status_checked(main_selftest(argc, argv));
  if (argc <= 1) {
    usage(false);
    return y_exit_status_checked(1);
  }
  std::vector<const char *> programs(argv + 1, argv + argc);
  return y_exit_status_checked(ytester::run(settings, programs));
}
