// Runs a command many times and prints the median wall time of one run in
// microseconds: settings_timer_bench RUNS PROGRAM ARGS...
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <vector>

// Runs the command RUNS times, one after another, timing each from just before posix_spawn until
// waitpid has reaped the child. A failed start or a nonzero exit ends the program with status 1
// before any median is printed.
extern char **environ;

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s RUNS PROGRAM ARGS...\n", argv[0]);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<double> times;
  for (int i = 0; i < runs; i++) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    // argv + 2 already ends in the null that posix_spawn needs. PROGRAM is taken as a path, with
    // no PATH search.
    if (posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s failed\n", argv[2]);
      return 1;
    }
    times.push_back(std::chrono::duration<double, std::micro>(
                        std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  // An even count takes the upper middle: of 4 runs, the third smallest.
  std::printf("%.0f\n", times[times.size() / 2]);
  return 0;
}
