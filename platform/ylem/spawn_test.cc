// Tests of spawning: arguments, environment, pipes and exit checks.
#include "ylem/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ylem/mainloop.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory that lives as long as the object: the destructor deletes it with all its
// content, so paths from file() or path.c_str() must not be used after the TempDir goes out of
// scope.
struct TempDir {
  TempDir() {
    // mkdtemp writes the chosen name over the X characters in place, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/spawn-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string file(const char *name, const char *content, mode_t mode) const {
    std::string p = path + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. A file still open for writing could make a later exec fail with ETXTBSY.
    std::ofstream(p) << content;
    // chmod sets the mode exactly, whereas a mode given at creation would be cut down by the
    // umask.
    chmod(p.c_str(), mode);
    return p;
  }
  std::string path;
};

// Runs argv to its end; returns its standard output.
std::string run(std::vector<const char *> argv, YSpawnFlags flags = Y_SPAWN_DEFAULT,
                int *status = nullptr, std::string *err = nullptr,
                const char *const *envp = nullptr, const char *cwd = nullptr) {
  // Callers list only the real arguments; the terminating null is added to this by-value copy.
  argv.push_back(nullptr);
  std::string out;
  // On Linux -1 does not decode as a normal exit, so a status that was never written cannot pass
  // for exit code 0.
  int st = -1;
  YErrorHolder error;
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a void function. After a failed
  // spawn the caller still gets whatever is in out.
  EXPECT_TRUE(
      y_spawn_sync(cwd, argv.data(), envp, flags, nullptr, nullptr, &out, err, &st, error.out()))
      << (error ? error->message : "");
  if (status) *status = st;
  return out;
}

// Splits on whitespace into a set, so the order in which ls prints names does not matter to the
// comparison.
std::set<std::string> words(const std::string &text) {
  std::istringstream in(text);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

TEST(Spawn, SyncCapturesBothStreamsAndStatus) {
  int status = -1;
  std::string err;
  std::string out =
      run({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, Y_SPAWN_DEFAULT, &status, &err);
  EXPECT_EQ(out, "out\n");
  EXPECT_EQ(err, "err\n");
  // WEXITSTATUS has meaning only after a normal exit, hence the ASSERT. The raw status is encoded:
  // on Linux exit 3 arrives as 3 << 8, that is 768.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST(Spawn, SyncReadsLargeOutputOnBothStreamsWithoutDeadlock) {
  std::string err;
  // Both sizes exceed the usual 65536-byte Linux pipe buffer. A parent reading standard output to
  // its end first would hang: the second head blocks once standard error is full, while still
  // holding standard output open. Both pipes must be read side by side.
  std::string out = run({"/bin/sh", "-c", "head -c 200000 /dev/zero; head -c 300000 /dev/zero >&2"},
                        Y_SPAWN_DEFAULT, nullptr, &err);
  EXPECT_EQ(out.size(), 200000u);
  EXPECT_EQ(err.size(), 300000u);
}

TEST(Spawn, CheckWaitStatusMessages) {
  struct Case {
    const char *script;
    // When ok is true the remaining fields are not looked at.
    bool ok;
    YQuark domain;
    int code;
    const char *message;
  } cases[] = {
      {"exit 0", true, 0, 0, nullptr},
      {"exit 1", false, Y_SPAWN_EXIT_ERROR, 1, "Child process exited with code 1"},
      {"exit 42", false, Y_SPAWN_EXIT_ERROR, 42, "Child process exited with code 42"},
      {"kill -9 $$", false, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FAILED,
       "Child process killed by signal 9"},
  };
  for (const Case &c : cases) {
    int status = -1;
    // In the kill case $$ is the shell itself, so the wait status carries signal 9. Had the shell
    // only run a command that was killed, it would exit normally with 137 instead.
    run({"/bin/sh", "-c", c.script}, Y_SPAWN_DEFAULT, &status);
    YErrorHolder error;
    EXPECT_EQ(y_spawn_check_wait_status(status, error.out()), c.ok) << c.script;
    if (c.ok) {
      EXPECT_FALSE(error);
      continue;
    }
    ASSERT_TRUE(error) << c.script;
    EXPECT_EQ(error->domain, c.domain) << c.script;
    EXPECT_EQ(error->code, c.code) << c.script;
    EXPECT_STREQ(error->message, c.message);
  }
}

TEST(Spawn, StartFailuresAreReportedWithTheirReason) {
  TempDir dir;
  // Mode 0644 has no execute bit at all, so exec is refused with EACCES even when the tests run as
  // root.
  std::string plain = dir.file("not-executable", "echo hi\n", 0644);
  struct Case {
    const char *program;
    const char *cwd;
    YSpawnFlags flags;
    int code;
    std::string message;
  } cases[] = {
      {"/nonexistent/prog", nullptr, Y_SPAWN_DEFAULT, Y_SPAWN_ERROR_NOENT,
       "Failed to execute child process “/nonexistent/prog” (No such file or directory)"},
      // Without SEARCH_PATH a bare name is a path relative to the directory.
      {"true", dir.path.c_str(), Y_SPAWN_DEFAULT, Y_SPAWN_ERROR_NOENT,
       "Failed to execute child process “true” (No such file or directory)"},
      {plain.c_str(), nullptr, Y_SPAWN_DEFAULT, Y_SPAWN_ERROR_ACCES,
       "Failed to execute child process “" + plain + "” (Permission denied)"},
      {"/bin/true", "/nonexistent-dir", Y_SPAWN_DEFAULT, Y_SPAWN_ERROR_CHDIR,
       "Failed to change to directory “/nonexistent-dir” (No such file or directory)"},
      {"no-such-program-here", nullptr, Y_SPAWN_SEARCH_PATH, Y_SPAWN_ERROR_NOENT,
       "Failed to execute child process “no-such-program-here” (No such file or directory)"},
  };
  for (const Case &c : cases) {
    // Each case runs both detached and as a direct child, since the reason for the failure has to
    // reach the caller in either arrangement.
    for (YSpawnFlags reap : {Y_SPAWN_DEFAULT, Y_SPAWN_DO_NOT_REAP_CHILD}) {
      const char *argv[] = {c.program, nullptr};
      YSpawnOptions options;
      options.working_directory = c.cwd;
      options.flags = c.flags | reap;
      // A non-zero start value shows that the failing call itself resets the pid to 0.
      YPid pid = 123;
      YErrorHolder error;
      EXPECT_FALSE(y_spawn_async_with_pipes_and_fds(argv, options, &pid, {}, error.out()));
      EXPECT_EQ(pid, 0);
      ASSERT_TRUE(error) << c.program;
      EXPECT_EQ(error->domain, Y_SPAWN_ERROR);
      EXPECT_EQ(error->code, c.code) << c.program;
      EXPECT_EQ(error->message, c.message);
    }
  }
  // The failed children were reaped.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  // ECHILD means this process has no children at all, neither running nor zombie; a live child
  // would have made waitpid return 0. A child left behind by an earlier test in the same process
  // would also break this check.
  EXPECT_EQ(errno, ECHILD);
}

TEST(Spawn, SearchPathOnlyWhenAsked) {
  EXPECT_EQ(run({"echo", "found"}, Y_SPAWN_SEARCH_PATH), "found\n");
  // The parent's PATH does find echo, as the line above shows, so a NOENT here can only come from
  // the PATH in envp being the one searched.
  const char *envp[] = {"PATH=/nonexistent", nullptr};
  const char *argv[] = {"echo", "x", nullptr};
  YErrorHolder error;
  EXPECT_FALSE(y_spawn_sync(nullptr, argv, envp, Y_SPAWN_SEARCH_PATH_FROM_ENVP, nullptr, nullptr,
                            nullptr, nullptr, nullptr, error.out()));
  EXPECT_TRUE(y_error_matches(error.get(), Y_SPAWN_ERROR, Y_SPAWN_ERROR_NOENT));
}

TEST(Spawn, NoDescriptorLeaksIntoTheChild) {
  // Descriptors the parent opened without close-on-exec.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  // ls sees its standard streams and the directory it is reading.
  EXPECT_EQ(words(run({"/bin/ls", "/proc/self/fd"})), (std::set<std::string>{"0", "1", "2", "3"}));
  std::set<std::string> open_all =
      words(run({"/bin/ls", "/proc/self/fd"}, Y_SPAWN_LEAVE_DESCRIPTORS_OPEN));
  // Only membership is checked, because with this flag other descriptors the test process happens
  // to hold show up as well.
  EXPECT_TRUE(open_all.count(std::to_string(null_fd)));
  close(fds[0]);
  close(fds[1]);
  close(null_fd);
}

// Runs in the child between fork and exec. The descriptor table there is a copy, so clearing the
// flag lets the descriptor survive exec in the child while the parent's stays close-on-exec. data
// points to the descriptor number.
void clear_cloexec(ypointer data) {
  int fd = *static_cast<int *>(data);
  while (fcntl(fd, F_SETFD, 0) < 0 && errno == EINTR) {
  }
}

TEST(Spawn, ChildSetupHandsDownALogPipeByNumber) {
  int log[2];
  YErrorHolder error;
  ASSERT_TRUE(y_unix_open_pipe(log, FD_CLOEXEC, error.out()));
  EXPECT_EQ(fcntl(log[0], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(log[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // The script names the descriptor by its number in the parent, which fork preserves: if log[1]
  // is 4, the command is "echo logged >&4".
  std::string script = "echo logged >&" + std::to_string(log[1]);
  char *argv[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), script.data(), nullptr};
  YPid pid = 0;
  ASSERT_TRUE(y_spawn_async_with_pipes(nullptr, argv, nullptr, Y_SPAWN_DO_NOT_REAP_CHILD,
                                       clear_cloexec, &log[1], &pid, nullptr, nullptr, nullptr,
                                       error.out()))
      << error->message;
  // The parent's write end must go before the read loop: read returns 0 only when no write end is
  // left open, so keeping it would block the loop for ever.
  close(log[1]);
  char buffer[64];
  std::string got;
  for (ssize_t n; (n = read(log[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  close(log[0]);
  EXPECT_EQ(got, "logged\n");
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(y_spawn_check_wait_status(status, nullptr));
  y_spawn_close_pid(pid);
}

TEST(Spawn, PipesAndMappedDescriptors) {
  int extra[2];
  ASSERT_EQ(pipe2(extra, O_CLOEXEC), 0);
  // The write end lands on 5 and, crossing over, a pipe end on 1.
  YSpawnFd map[] = {{extra[1], 5}};
  YSpawnOptions options;
  options.flags = Y_SPAWN_DO_NOT_REAP_CHILD;
  // fds is a span over map, not a copy, so map has to outlive the spawn call.
  options.fds = map;
  const char *argv[] = {"/bin/sh", "-c", "read line; echo \"got $line\"; echo side >&5", nullptr};
  int in = -1, out = -1;
  YPid pid = 0;
  YErrorHolder error;
  ASSERT_TRUE(
      y_spawn_async_with_pipes_and_fds(argv, options, &pid, {&in, &out, nullptr}, error.out()));
  // Without this, draining extra[0] below would never reach the end of the pipe.
  close(extra[1]);
  EXPECT_EQ(fcntl(in, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(fcntl(out, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // The newline matters: it completes the shell's read line.
  ASSERT_EQ(write(in, "hello\n", 6), 6);
  close(in);
  // Reads until every writer has closed, then closes fd. Draining the two pipes one after the
  // other cannot block the child here, since "side" is far smaller than a pipe buffer.
  auto drain = [](int fd) {
    std::string s;
    char buffer[64];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) s.append(buffer, n);
    close(fd);
    return s;
  };
  EXPECT_EQ(drain(out), "got hello\n");
  EXPECT_EQ(drain(extra[0]), "side\n");
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(y_spawn_check_wait_status(status, nullptr));
}

TEST(Spawn, StandardStreamsFollowTheFlags) {
  // Standard input is /dev/null unless inherited, so cat ends at once.
  EXPECT_EQ(run({"/bin/cat"}), "");
  EXPECT_EQ(
      run({"/bin/readlink", "/proc/self/fd/0", "/proc/self/fd/2"}, Y_SPAWN_STDERR_TO_DEV_NULL),
      "/dev/null\n/dev/null\n");
  // With a pipe as our own standard input, an inheriting child sees it.
  int saved = dup(0), p[2];
  ASSERT_EQ(pipe(p), 0);
  // This replaces the standard input of the test process itself, so it is put back before any
  // check runs and later tests are not affected.
  dup2(p[0], 0);
  std::string inherited = run({"/bin/readlink", "/proc/self/fd/0"}, Y_SPAWN_CHILD_INHERITS_STDIN);
  std::string not_inherited = run({"/bin/readlink", "/proc/self/fd/0"});
  dup2(saved, 0);
  for (int fd : {saved, p[0], p[1]}) close(fd);
  // On Linux the link of a pipe reads like "pipe:[12345]" with a varying number, so only the
  // prefix is compared.
  EXPECT_EQ(inherited.rfind("pipe:", 0), 0u) << inherited;
  EXPECT_EQ(not_inherited, "/dev/null\n");
  const char *argv[] = {"/bin/readlink", "/proc/self/fd/1", nullptr};
  int status = -1;
  YErrorHolder error;
  // With a null output string the flag decides where the stream goes. What readlink prints is
  // discarded, leaving the exit status as the thing to check.
  ASSERT_TRUE(y_spawn_sync(nullptr, argv, nullptr, Y_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                           nullptr, nullptr, &status, error.out()));
  EXPECT_TRUE(y_spawn_check_wait_status(status, nullptr));
}

TEST(Spawn, EnvironmentDirectoryAndSignalMask) {
  // envp replaces the environment and does not add to it: ${HOME-unset} expands to "unset" only
  // when HOME is missing altogether.
  const char *envp[] = {"FOO=bar", nullptr};
  EXPECT_EQ(
      run({"/bin/sh", "-c", "echo $FOO ${HOME-unset}"}, Y_SPAWN_DEFAULT, nullptr, nullptr, envp),
      "bar unset\n");
  EXPECT_EQ(run({"/bin/pwd"}, Y_SPAWN_DEFAULT, nullptr, nullptr, nullptr, "/"), "/\n");
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigprocmask(SIG_BLOCK, &block, &old);
  // A blocked mask normally survives both fork and exec. On x86 Linux SIGUSR2 is signal 12, so an
  // inherited mask would read 0000000000000800 here.
  std::string mask = run({"/bin/sh", "-c", "grep SigBlk /proc/self/status"});
  sigprocmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(mask, "SigBlk:\t0000000000000000\n");
}

TEST(Spawn, ScriptWithoutInterpreterLineRunsUnderTheShell) {
  TempDir dir;
  // With no #! line the kernel refuses the file with ENOEXEC, so this passes only if the spawn
  // falls back to a shell, keeping "arg" as $1.
  std::string script = dir.file("script", "echo from script $1\n", 0755);
  EXPECT_EQ(run({script.c_str(), "arg"}), "from script arg\n");
}

TEST(Spawn, DetachedChildNeedsNoReaping) {
  TempDir dir;
  std::string marker = dir.path + "/done";
  std::string script = "echo $$ > " + marker;
  const char *argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  YSpawnOptions options;
  YPid pid = 0;
  ASSERT_TRUE(y_spawn_async_with_pipes_and_fds(argv, options, &pid, {}, nullptr));
  EXPECT_GT(pid, 0);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);  // not our child
  EXPECT_EQ(errno, ECHILD);
  std::string written;
  // The child cannot be waited for, so its file is polled, for about 5 seconds at most (500 times
  // 10 ms). Seeing the content also means the shell has written before TempDir removes the
  // directory.
  for (int i = 0; i < 500 && written.empty(); ++i) {
    usleep(10000);
    std::ifstream(marker) >> written;
  }
  // $$ is the shell's own pid, so the pid returned must be that of the program and not of some
  // process in between.
  EXPECT_EQ(written, std::to_string(pid));
}

}  // namespace

// The way a test runner drives a child: the log pipe handed down by number,
// a pipe watch at -1 and a child watch at 1, and a wait that ends once the
// child is gone and nothing is pending, even while a grandchild keeps the
// pipe open.
struct RunnerState {
  bool running = true;
  // Cleared by on_log at the end of the pipe. If still true after the wait, the watch is still
  // installed and has to be removed.
  bool io_pending = true;
  int exit_status = 0;
  std::string log;
};

// Empties the pipe on each call, so fd must be non-blocking: the loop ends when read returns 0 or
// fails, and on a blocking descriptor it would stall the main loop. Returning false ends the
// watch.
bool on_log(int fd, YIOCondition condition, ypointer data) {
  auto *state = static_cast<RunnerState *>(data);
  bool first_read = true, first_read_eof = false;
  ssize_t n;
  do {
    char buffer[4096];
    n = read(fd, buffer, sizeof buffer);
    // Only an end met by the first read counts. With 5000 bytes waiting, the reads give 4096, 904
    // and then 0; the flag stays false, and unless a hang-up was reported too, the end is taken on
    // the next call.
    if (first_read && (condition & Y_IO_IN)) first_read_eof = n == 0;
    first_read = false;
    if (n > 0) state->log.append(buffer, static_cast<size_t>(n));
  } while (n > 0);
  // Stopping on a hang-up loses nothing: no writer is left, and the loop above has already taken
  // what was buffered.
  if (first_read_eof || (condition & (Y_IO_ERR | Y_IO_HUP))) {
    state->io_pending = false;
    return false;
  }
  return true;
}

void on_child_exit(YPid pid, int status, ypointer data) {
  auto *state = static_cast<RunnerState *>(data);
  y_spawn_close_pid(pid);
  // A child ended by a signal has no exit code and is recorded as -1.
  state->exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  state->running = false;
}

RunnerState run_like_a_test_runner(const std::string &script_with_fd) {
  RunnerState state;
  int log[2];
  EXPECT_TRUE(y_unix_open_pipe(log, FD_CLOEXEC, nullptr));
  std::string script = script_with_fd;
  // Replaces every LOGFD with the write end's number. It terminates because the digits put in
  // never contain the name again.
  for (size_t at; (at = script.find("LOGFD")) != std::string::npos;)
    script.replace(at, 5, std::to_string(log[1]));
  char *argv[] = {const_cast<char *>("/bin/sh"), const_cast<char *>("-c"), script.data(), nullptr};
  YPid pid = 0;
  YErrorHolder error;
  bool started =
      y_spawn_async_with_pipes(nullptr, argv, nullptr, Y_SPAWN_DO_NOT_REAP_CHILD, clear_cloexec,
                               &log[1], &pid, nullptr, nullptr, nullptr, error.out());
  // Closed whether or not the spawn worked, and before the loop, since the parent's own write end
  // would keep the pipe from ever reporting its end.
  close(log[1]);
  EXPECT_TRUE(started);
  if (!started) {
    close(log[0]);
    return state;
  }
  // on_log depends on this. It affects only the read end; the child's writes still block normally
  // when the pipe is full.
  fcntl(log[0], F_SETFL, O_NONBLOCK);
  yuint watch =
      y_unix_fd_add_full(-1, log[0], static_cast<YIOCondition>(Y_IO_IN | Y_IO_ERR | Y_IO_HUP),
                         on_log, &state, nullptr);
  y_child_watch_add_full(1, pid, on_child_exit, &state, nullptr);
  bool pending = y_main_context_pending(nullptr);
  while (state.running || state.io_pending || pending) {
    // The child is gone, the pipe is still open and nothing is ready, so some other process holds
    // the write end. A blocking iteration now would wait for that process.
    if (!state.running && state.io_pending && !pending) break;
    y_main_context_iteration(nullptr, true);
    // Sampled again after each iteration, so output that is already waiting gets handled before
    // the break above can be taken.
    pending = y_main_context_pending(nullptr);
  }
  // Otherwise on_log has already ended the watch by returning false. Removal must come before the
  // descriptor is closed and before state, which the watch points to, goes away.
  if (state.io_pending) y_source_remove(watch);
  close(log[0]);
  return state;
}

TEST(SpawnWithLoop, LogPipeIsDrainedBeforeTheExitIsSeen) {
  RunnerState state = run_like_a_test_runner(
      "i=0; while [ $i -lt 200 ]; do "
      "echo line $i >&LOGFD; i=$((i+1)); done; exit 5");
  EXPECT_FALSE(state.running);
  EXPECT_FALSE(state.io_pending);
  EXPECT_EQ(state.exit_status, 5);
  EXPECT_EQ(std::count(state.log.begin(), state.log.end(), '\n'), 200);
  EXPECT_EQ(state.log.substr(state.log.size() - 9), "line 199\n");
}

TEST(SpawnWithLoop, GrandchildHoldingThePipeDoesNotHangTheWait) {
  // The background sleep inherits the write end and outlives the shell; $! logs its pid so the
  // test can end it.
  RunnerState state = run_like_a_test_runner("sleep 3 & echo $! >&LOGFD; exit 0");
  EXPECT_FALSE(state.running);
  EXPECT_TRUE(state.io_pending);  // the end was never seen
  EXPECT_EQ(state.exit_status, 0);
  int grandchild = atoi(state.log.c_str());
  // Must stop the test here: kill with pid 0 would signal the test's own process group.
  ASSERT_GT(grandchild, 0);
  kill(grandchild, SIGKILL);
}
