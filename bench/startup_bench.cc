// Runs several commands in turn, many rounds, and prints each one's median
// wall time and its ratio to the first command's:
//   startup_bench ROUNDS -- NAME PROGRAM ARGS... -- NAME PROGRAM ARGS... ...
// Interleaving the commands gives each the same machine load.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Command {
  std::string name;
  std::vector<char *> argv;
  std::vector<double> times;
};

std::vector<Command> parse(int argc, char **argv) {
  std::vector<Command> commands;
  for (int i = 2; i < argc; i++) {
    if (std::strcmp(argv[i], "--") == 0) {
      if (i + 2 >= argc) break;
      commands.push_back({argv[i + 1], {}, {}});
      i++;
      continue;
    }
    if (!commands.empty()) commands.back().argv.push_back(argv[i]);
  }
  for (auto &c : commands) c.argv.push_back(nullptr);
  return commands;
}

double run_once(Command &command, posix_spawn_file_actions_t *actions) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, command.argv[0], actions, nullptr, command.argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", command.argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Some commands measured end with a usage status (ydbus --help): only a
  // crash disqualifies a run.
  if (!WIFEXITED(status)) {
    std::fprintf(stderr, "%s was killed\n", command.name.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<Command> commands = argc > 2 ? parse(argc, argv) : std::vector<Command>{};
  int rounds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (commands.empty() || rounds < 1) {
    std::fprintf(stderr, "usage: %s ROUNDS -- NAME PROGRAM ARGS... [-- NAME PROGRAM ARGS...]\n",
                 argv[0]);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (int round = 0; round < rounds; round++)
    for (auto &command : commands) command.times.push_back(run_once(command, &actions));

  double floor = median(commands.front().times);
  std::printf("median of %d interleaved runs each\n", rounds);
  for (auto &command : commands) {
    double t = median(command.times);
    std::printf("%-28s %7.0f us  %5.2fx\n", command.name.c_str(), t, t / floor);
  }
  return 0;
}
