// Running the built tools as real processes: arguments, environment,
// standard streams, temporary directories and files.
#include "cli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Starts child processes with a chosen environment, working directory and standard streams, and
// offers small file helpers beside that. child_environment works out the variables, start_child
// forks and executes with them, and run puts pipes around start_child, moves all data through one
// poll loop and reaps the child at the end. The parent's own environ is only read, so one call's
// Options do not leak into the next child.
extern char **environ;

namespace cli {

std::string tool(const std::string &name) { return std::string(YLEM_TOOL_DIR) + "/" + name; }

// Collecting into a map first lets an override replace an inherited value instead of adding a
// second entry. With A=1 and B=2 inherited and env holding A as nullopt and C as 3, the result is
// B=2, C=3, sorted by name.
std::vector<std::string> child_environment(const Options &options) {
  std::map<std::string, std::string> vars;
  for (char **e = environ; *e; ++e) {
    // The split is at the first '=', so a value may contain more of them; a word without one is
    // dropped.
    const char *eq = strchr(*e, '=');
    if (eq) vars[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  for (const auto &[name, value] : options.env) {
    if (value)
      vars[name] = *value;
    else
      vars.erase(name);
  }
  std::vector<std::string> out;
  for (const auto &[name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

pid_t start_child(const std::vector<std::string> &argv, const Options &options, int stdin_fd,
                  int stdout_fd, int stderr_fd) {
  // cargv and cenv hold bare pointers into argv and env, so both must stay unchanged until execve
  // has run.
  std::vector<std::string> env = child_environment(options);
  std::vector<char *> cargv, cenv;
  for (const auto &a : argv) cargv.push_back(const_cast<char *>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto &e : env) cenv.push_back(const_cast<char *>(e.c_str()));
  cenv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(stdin_fd, 0);
    dup2(stdout_fd, 1);
    dup2(stderr_fd, 2);
    // A failure after the fork cannot throw to the caller: it shows up as exit status 126
    // (directory) or 127 (exec). _exit leaves the parent's copied stdio buffers and exit handlers
    // alone.
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(cargv[0], cargv.data(), cenv.data());
    dprintf(2, "exec %s: %s\n", cargv[0], strerror(errno));
    _exit(127);
  }
  return pid;
}

Result run(const std::vector<std::string> &argv, const Options &options) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  pid_t pid = start_child(argv, options, in[0], out[1], err[1]);
  // While the parent held a write end of the output pipes, read would never report end of file and
  // the loop below would not finish.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  Result result;
  size_t written = 0;
  int in_fd = in[1];
  if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a large input could stall here while the child is itself stuck writing
    // output that nobody reads.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool out_open = true, err_open = true, killed = false;
  while (out_open || err_open) {
    struct pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out[0], POLLIN, 0};
    if (err_open) fds[n++] = {err[0], POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    // The 100 ms limit lets the deadline be checked even when the child is silent.
    int ready = poll(fds, n, 100);
    if (std::chrono::steady_clock::now() > deadline && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    if (ready <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_fd) {
        ssize_t w = write(in_fd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A write may take only part of the input; the pipe is closed once all of it is gone,
        // which is the child's end of file.
        if (w < 0 || written == options.input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      bool is_out = fds[i].fd == out[0];
      if (r > 0) {
        (is_out ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fds[i].fd);
        (is_out ? out_open : err_open) = false;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed at the deadline by SIGKILL (9) gives 128 + 9 = 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TempDir::TempDir() {
  const char *base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X characters in place, so it needs a
  // writable string.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/ylem-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string &path, const std::string &content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

bool file_exists(const std::string &path) { return std::filesystem::exists(path); }

}  // namespace cli
