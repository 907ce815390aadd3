// A replace that fails or is cut short, on every program that writes a file:
// the file size limit (SIGXFSZ ignored, the write fails with EFBIG), a failed
// fsync, and the signals that end a program arriving in the middle. The old
// output stays whole (or the new one is complete) and no temporary file is
// left beside it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "cli.h"
#include "writers.h"

namespace {

struct Fault {
  const char *name;
  const char *inject;  // for strace; null: the file size limit
  int status;
  const char *reason;  // in the message, when the run fails with one
  bool old_kept;
};

const Fault kFaults[] = {
    {"file size limit", nullptr, 1, "File too large", true},
    {"failed fsync", "fsync:error=EIO", 1, "Input/output error", true},
    {"SIGTERM while flushing", "fsync:signal=SIGTERM", 128 + SIGTERM, nullptr, true},
    {"SIGINT while flushing", "fsync:signal=SIGINT", 128 + SIGINT, nullptr, true},
    {"SIGHUP while flushing", "fsync:signal=SIGHUP", 128 + SIGHUP, nullptr, true},
    // Once flushed the file is put in place whole before the signal ends the run.
    {"SIGTERM while naming", "linkat:signal=SIGTERM", 128 + SIGTERM, nullptr, false},
    {"SIGTERM while renaming", "rename:signal=SIGTERM", 128 + SIGTERM, nullptr, false},
};

TEST(CutShortReplace, KeepsAWholeFileAndLeavesNothing) {
  for (const faults::Writer &writer : faults::writers()) {
    for (const Fault &fault : kFaults) {
      SCOPED_TRACE(std::string(writer.name) + ": " + fault.name);
      cli::TempDir in, out;
      std::string output = writer.output_in(out);
      std::vector<std::string> argv = writer.prepare(in, output);
      cli::write_file(output, "previous");
      auto before = std::filesystem::directory_iterator(out.path());
      std::size_t names = std::distance(before, std::filesystem::directory_iterator());

      cli::Result r;
      if (fault.inject) {
        r = cli::run_with_fault(fault.inject, argv);
      } else {
        std::vector<std::string> limited{"/bin/sh", "-c", "ulimit -f 0 && exec \"$@\"", "sh"};
        limited.insert(limited.end(), argv.begin(), argv.end());
        r = cli::run(limited);
      }
      EXPECT_EQ(r.status, fault.status) << r.err;
      if (fault.reason) {
        EXPECT_NE(r.err.find(fault.reason), std::string::npos) << r.err;
      }
      std::string now = cli::read_file(output);
      EXPECT_EQ(now == "previous", fault.old_kept) << now.substr(0, 64);
      auto after = std::filesystem::directory_iterator(out.path());
      EXPECT_EQ(std::distance(after, std::filesystem::directory_iterator()), names)
          << "a temporary file was left";
    }
  }
}

}  // namespace
