// Cost of starting a child through the platform's spawn against
// posix_spawn of the same program, measured in one run.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>

#include "ylem/spawn.h"
#include "ylem/subprocess.h"

// Times five ways of starting /bin/true and prints the mean microseconds per start, with the last
// four also as a ratio to posix_spawn. Each way is a lambda that per_run_us calls 15 times in a
// batch. The outer loop goes through all five batches 20 times and averages the batch means, so
// slow rounds count too, unlike in a best-of measurement.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double per_run_us(int runs, F f) {
  auto start = Clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / runs;
}

}  // namespace

int main() {
  // Rounds alternate between the variants so that load changes on the
  // machine hit them all alike.
  const int rounds = 20, runs = 15;
  const char *argv[] = {"/bin/true", nullptr};
  auto peer = [&] {
    pid_t pid;
    posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char **>(argv), environ);
    int status;
    waitpid(pid, &status, 0);
  };
  auto sync = [&] {
    int status;
    y_spawn_sync(nullptr, argv, nullptr, Y_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr,
                 &status, nullptr);
  };
  // The program prints nothing, so this shows the cost of setting up and draining the capture, not
  // of copying output.
  auto captured = [&] {
    std::string out, err;
    int status;
    y_spawn_sync(nullptr, argv, nullptr, Y_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status,
                 nullptr);
  };
  // No wait follows, so the clock stops when the call returns, whether or not the program has
  // ended.
  auto detached = [&] {
    y_spawn_async_with_pipes_and_fds(argv, YSpawnOptions{}, nullptr, {}, nullptr);
  };
  auto subprocess = [&] {
    YSubprocess *sp = y_subprocess_newv(argv, Y_SUBPROCESS_FLAGS_STDOUT_SILENCE, nullptr);
    y_subprocess_wait_check(sp, nullptr);
    y_subprocess_unref(sp);
  };
  double us[5] = {};
  for (int r = 0; r < rounds; ++r) {
    // Each batch mean is divided by rounds as it is added, so the sums end as averages over 300
    // starts.
    us[0] += per_run_us(runs, peer) / rounds;
    us[1] += per_run_us(runs, sync) / rounds;
    us[2] += per_run_us(runs, captured) / rounds;
    us[3] += per_run_us(runs, detached) / rounds;
    us[4] += per_run_us(runs, subprocess) / rounds;
  }
  const char *names[5] = {"posix_spawn + waitpid (peer)", "y_spawn_sync",
                          "y_spawn_sync, both captured", "y_spawn detached (double fork)",
                          "y_subprocess + wait_check"};
  std::printf("%-32s %8.1f us\n", names[0], us[0]);
  for (int i = 1; i < 5; ++i)
    std::printf("%-32s %8.1f us  ratio %.2f\n", names[i], us[i], us[i] / us[0]);
  return 0;
}
