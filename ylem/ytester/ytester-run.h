// One run of the test runner: each test program started in turn with a
// pipe for its binary test log, restarted behind a test case it died in,
// its log turned into console lines and the XML report.
#pragma once

#include <vector>

namespace ytester {

struct Settings {
  bool quiet = false;
  bool verbose = false;
  bool list_tests = false;
  bool mode_fatal = true;  // the first failure ends the runner
  bool mode_quick = true;
  bool mode_perf = false;
  bool mode_undefined = true;
  const char *seedstr = nullptr;
  // Handed to each program in this order (the command line's, reversed).
  std::vector<const char *> paths;
  std::vector<const char *> skipped_paths;
  std::vector<const char *> args;
  const char *output_filename = nullptr;  // null: the report is dropped
};

// Runs the programs one after another and returns the exit status: 1 when
// a test case or a program failed, or when the report could not be written
// (said on standard error), else 0. Opening the report file and, in fatal
// mode, the first failure end the process.
int run(const Settings &settings, const std::vector<const char *> &programs);

}  // namespace ytester
