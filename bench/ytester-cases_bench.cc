// A test program with many trivial cases, for timing the runner against a
// direct run of the same program.
//   ytester-cases_bench                      the test program
//   ytester-cases_bench --compare RUNS YTESTER REPORT
//     runs the program directly (its output read through a pipe) and under
//     YTESTER -q -o REPORT, in turn, RUNS times each; prints the medians.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ylem.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

void trivial() { y_assert_cmpint(1, ==, 1); }

int run_cases(int argc, char **argv) {
  y_test_init(&argc, &argv, nullptr);
  int n = getenv("BENCH_CASES") ? atoi(getenv("BENCH_CASES")) : 20000;
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    paths.push_back("/bench/case-" + std::to_string(i));
    y_test_add_func(paths.back().c_str(), trivial);
  }
  return y_test_run();
}

// Starts argv with its standard output on out_fd, drains read_fd (if any)
// until the end, waits; returns the seconds taken, or -1 on failure.
double timed_run(char **argv, int out_fd, int read_fd) {
  auto start = std::chrono::steady_clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (read_fd >= 0) posix_spawn_file_actions_addclose(&actions, read_fd);
  pid_t pid;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  if (read_fd >= 0) {
    close(out_fd);
    static char buffer[64 * 1024];
    while (read(read_fd, buffer, sizeof buffer) > 0) {
    }
    close(read_fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int compare(int runs, char *self, char *ytester, char *report) {
  char *direct_argv[] = {self, nullptr};
  char quiet[] = "-q", output[] = "-o";
  char *runner_argv[] = {ytester, quiet, output, report, self, nullptr};
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<double> direct, runner;
  for (int i = 0; i < runs; i++) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return 1;
    direct.push_back(timed_run(direct_argv, pipe_fds[1], pipe_fds[0]));
    runner.push_back(timed_run(runner_argv, null_fd, -1));
    if (direct.back() < 0 || runner.back() < 0) {
      fprintf(stderr, "a run failed\n");
      return 1;
    }
  }
  double d = median(direct), r = median(runner);
  printf("direct run:     %.4f s\n", d);
  printf("under ytester:  %.4f s\n", r);
  printf("ratio:          %.2fx (target <= 1.2x)\n", r / d);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 5 && strcmp(argv[1], "--compare") == 0)
    return compare(atoi(argv[2]), argv[0], argv[3], argv[4]);
  return run_cases(argc, argv);
}
