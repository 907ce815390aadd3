// A child process that runs alongside a test: its output is collected
// while it runs, and the test can wait for a line, signal it and reap it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "cli.h"

namespace cli {

class Process {
 public:
  // Starts argv[0] (a path); throws when it cannot be started.
  explicit Process(const std::vector<std::string> &argv, const Options &options = {});
  ~Process();  // kills and reaps the child if it still runs
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;

  pid_t pid() const { return pid_; }
  // Waits until standard output holds `text` (true) or the time is up.
  bool wait_for_output(const std::string &text, int timeout_ms = 10000);
  // Output collected so far.
  const std::string &out();
  const std::string &err();
  void send_signal(int signum);
  // Waits for the exit: the status, 128 + signal number, or -1 when it did
  // not end in time (it is then killed).
  int wait(int timeout_ms = 10000);
  bool running() const { return pid_ > 0; }

 private:
  void drain(int timeout_ms);
  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  int status_ = -1;
  std::string out_, err_;
};

}  // namespace cli
