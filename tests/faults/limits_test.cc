// Signals and limits on every program: writes to standard output and
// standard error that a signal interrupts (EINTR) are retried, so the
// output is the same as without the interruption.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"

namespace {

// Every program, as the build lists them.
std::vector<std::string> programs() {
  std::vector<std::string> names;
  std::stringstream list(YLEM_PROGRAMS);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

// Runs that print to standard output, and to standard error, for each program.
const std::map<std::string, std::vector<std::vector<std::string>>> kRuns = {
    {"ylem-compile-schemas", {{"--help"}, {}}},
    {"ylem-compile-resources", {{"--help"}, {}}},
    {"yresource", {{"help"}, {"nope"}}},
    {"ysettings", {{"help"}, {"nope"}}},
    {"ydbus", {{"help"}, {"nope"}}},
    {"yapplication", {{"help"}, {"nope"}}},
    {"yio-querymodules", {{}, {"/nonexistent"}}},
    {"ylem-genmarshal", {{"--help"}}},
    {"yobject-query", {{"froots"}, {"nope"}}},
    {"ytester", {{"-h"}}},
};

TEST(InterruptedWrites, AreRetried) {
  for (const std::string &program : programs()) {
    auto runs = kRuns.find(program);
    if (runs == kRuns.end()) {
      ADD_FAILURE() << "no run of " << program << " in the table";
      continue;
    }
    for (const std::vector<std::string> &args : runs->second) {
      std::vector<std::string> argv{cli::tool(program)};
      argv.insert(argv.end(), args.begin(), args.end());
      SCOPED_TRACE(program + (args.empty() ? "" : " " + args[0]));
      cli::Result plain = cli::run(argv);
      ASSERT_FALSE(plain.out.empty() && plain.err.empty());
      // The first three writes of the run are interrupted before they start.
      cli::Result interrupted = cli::run_with_fault("write:error=EINTR:when=1..3", argv);
      EXPECT_EQ(interrupted.status, plain.status);
      EXPECT_EQ(interrupted.out, plain.out);
      EXPECT_EQ(interrupted.err, plain.err);
    }
  }
}

}  // namespace
