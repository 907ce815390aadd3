// Starting child processes: fork and exec with a setup callback, pipes,
// descriptors handed down, and the checks of how a child ended.
#include "ylem/spawn.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "ylem/fd.h"
#include "ylem/i18n.h"
#include "ylem/log.h"

extern char **environ;

#ifndef CLOSE_RANGE_CLOEXEC
// For headers that lack the flag. A kernel that does not know it refuses the call, and
// mark_cloexec_from falls back to other means.
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

YQuark y_spawn_error_quark() {
  static YQuark q = y_quark_from_static_string("y-exec-error-quark");
  return q;
}

YQuark y_spawn_exit_error_quark() {
  static YQuark q = y_quark_from_static_string("y-spawn-exit-error-quark");
  return q;
}

namespace {

// What the child (or the intermediate process) reports on the error pipe.
enum ReportKind : int { kChildPid, kChdirFailed, kDupFailed, kExecFailed, kForkFailed };
// Far smaller than PIPE_BUF, so each record is written whole even though the intermediate process
// and the real child share one pipe.
struct Report {
  int kind;
  int value;  // a pid or an errno
};

// Used where the errno decides the code: a failed exec and a failed open of /dev/null. Pipe, fork
// and chdir failures have fixed codes.
YSpawnError code_for_errno(int err) {
  switch (err) {
    case EACCES: return Y_SPAWN_ERROR_ACCES;
    case EPERM: return Y_SPAWN_ERROR_PERM;
    case E2BIG: return Y_SPAWN_ERROR_TOO_BIG;
    case ENOEXEC: return Y_SPAWN_ERROR_NOEXEC;
    case ENAMETOOLONG: return Y_SPAWN_ERROR_NAMETOOLONG;
    case ENOENT: return Y_SPAWN_ERROR_NOENT;
    case ENOMEM: return Y_SPAWN_ERROR_NOMEM;
    case ENOTDIR: return Y_SPAWN_ERROR_NOTDIR;
    case ELOOP: return Y_SPAWN_ERROR_LOOP;
    case ETXTBSY: return Y_SPAWN_ERROR_TXTBUSY;
    case EIO: return Y_SPAWN_ERROR_IO;
    case ENFILE: return Y_SPAWN_ERROR_NFILE;
    case EMFILE: return Y_SPAWN_ERROR_MFILE;
    case EINVAL: return Y_SPAWN_ERROR_INVAL;
    case EISDIR: return Y_SPAWN_ERROR_ISDIR;
    case ELIBBAD: return Y_SPAWN_ERROR_LIBBAD;
    default: return Y_SPAWN_ERROR_FAILED;
  }
}

// Everything the child needs, prepared before fork so that the child only
// makes system calls.
struct ChildPlan {
  std::vector<std::string> candidates;  // paths to try, in order
  // Laid out as /bin/sh, a free slot, the arguments after argv[0] and null; the child puts the
  // script's path into the slot.
  std::vector<char *> shell_argv;       // for scripts without "#!"
  // Borrowed from the caller, like envp and the directory; the child reads them from its own copy
  // of the memory after fork.
  char *const *argv = nullptr;
  char *const *envp = nullptr;
  std::vector<YSpawnFd> moves;  // descriptors to place under their numbers
  const char *working_directory = nullptr;
  YSpawnFlags flags = Y_SPAWN_DEFAULT;
  YSpawnChildSetupFunc child_setup = nullptr;
  ypointer user_data = nullptr;
  int report_fd = -1;
};

void report(int fd, int kind, int value) {
  Report r{kind, value};
  ssize_t n;
  do {
    n = write(fd, &r, sizeof r);
  } while (n < 0 && errno == EINTR);
}

[[noreturn]] void fail_child(int fd, int kind, int err) {
  report(fd, kind, err);
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be flushed a second time.
  _exit(127);
}

// Marks every descriptor from lowest up close-on-exec.
void mark_cloexec_from(int lowest) {
#ifdef SYS_close_range
  // Marks instead of closing, so the report pipe and the sources still to be placed keep working
  // until exec.
  if (syscall(SYS_close_range, lowest, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  Fd dir(open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) {
    // The entries begin with 64-bit fields, so the buffer is aligned for them. The system call is
    // made directly because opendir would allocate memory, which is not allowed after fork in a
    // threaded program.
    alignas(8) char buffer[4096];
    long n;
    while ((n = syscall(SYS_getdents64, dir.get(), buffer, sizeof buffer)) > 0) {
      for (long offset = 0; offset < n;) {
        auto *entry = reinterpret_cast<struct dirent64 *>(buffer + offset);
        // Advanced before the test below, so skipping "." and ".." still moves on to the next
        // entry.
        offset += entry->d_reclen;
        int fd = 0;
        const char *p = entry->d_name;
        if (*p < '0' || *p > '9') continue;
        for (; *p >= '0' && *p <= '9'; ++p) fd = fd * 10 + (*p - '0');
        if (fd >= lowest && fd != dir.get()) fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
    }
    dir.reset();
    // Zero means the directory was read to its end. A negative result falls through to the loop
    // over all possible numbers.
    if (n == 0) return;
  }
  struct rlimit limit;
  // Used when the limit is unknown or infinite; a known limit is capped at 1 << 20 to bound the
  // loop. Numbers that are not open just fail with EBADF, which is ignored.
  int top = 65536;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    top = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
  for (int fd = lowest; fd < top; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void run_child(ChildPlan &plan) {
  sigset_t none;
  sigemptyset(&none);
  // The signal mask survives both fork and exec, so signals blocked in the calling thread would
  // stay blocked in the new program.
  sigprocmask(SIG_SETMASK, &none, nullptr);

  // Lift every descriptor that is still to be placed (and the report pipe)
  // above all target numbers, so no placement overwrites another's source.
  int top_target = 2;
  for (const YSpawnFd &m : plan.moves) top_target = std::max(top_target, m.target);
  // With stdout from 2 and stderr from 1, placing directly would overwrite 1 before it was read;
  // lifted above 2 first, both copies come out right. Lifting also keeps source and target
  // different, and dup2 onto the same number would leave the close-on-exec flag set.
  auto lift = [&](int &fd) {
    if (fd >= 0 && fd <= top_target) {
      int high = fcntl(fd, F_DUPFD_CLOEXEC, top_target + 1);
      if (high < 0) fail_child(plan.report_fd, kDupFailed, errno);
      fd = high;
    }
  };
  // A target equal to the report pipe's number would otherwise replace the pipe, and the parent
  // would take the end of file for a successful exec.
  lift(plan.report_fd);
  for (YSpawnFd &m : plan.moves) lift(m.source);

  // Must come before the placement: dup2 clears the flag on its target, so what is placed below
  // survives exec while the rest is closed. In the other order the descriptors handed down would
  // be lost.
  if (!(plan.flags & Y_SPAWN_LEAVE_DESCRIPTORS_OPEN)) mark_cloexec_from(3);

  for (const YSpawnFd &m : plan.moves) {
    int r;
    do {
      r = dup2(m.source, m.target);
    } while (r < 0 && errno == EINTR);
    if (r < 0) fail_child(plan.report_fd, kDupFailed, errno);
  }

  // Done before exec, so a relative program path is looked up from the new directory.
  if (plan.working_directory && chdir(plan.working_directory) < 0)
    fail_child(plan.report_fd, kChdirFailed, errno);

  // Runs in the child with descriptors and directory already in place, so its changes to memory do
  // not reach the parent.
  if (plan.child_setup) plan.child_setup(plan.user_data);

  // The search rules of execvp: permission problems are remembered, missing
  // files skipped, anything else ends the search.
  int error = ENOENT;
  bool denied = false;
  for (std::string &candidate : plan.candidates) {
    // Returns on failure only.
    execve(candidate.c_str(), plan.argv, plan.envp);
    error = errno;
    if (error == ENOEXEC) {
      // A script without an interpreter line: run -v found as /opt/run becomes /bin/sh /opt/run
      // -v. The search ends here, whether or not the shell starts.
      plan.shell_argv[1] = candidate.data();
      execve("/bin/sh", plan.shell_argv.data(), plan.envp);
      fail_child(plan.report_fd, kExecFailed, errno);
    }
    if (error == EACCES) {
      // If the first directory has a file that may not be executed and the others have none, the
      // result is EACCES and not the ENOENT of the last attempt.
      denied = true;
    } else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV &&
               error != ETIMEDOUT) {
      fail_child(plan.report_fd, kExecFailed, error);
    }
  }
  fail_child(plan.report_fd, kExecFailed, denied ? EACCES : error);
}

std::vector<std::string> exec_candidates(const char *file, const char *const *envp,
                                         YSpawnFlags flags) {
  bool search = flags & (Y_SPAWN_SEARCH_PATH | Y_SPAWN_SEARCH_PATH_FROM_ENVP);
  // A name with a slash is a path already, and an empty name is left for execve to refuse.
  if (!search || strchr(file, '/') || file[0] == '\0') return {file};
  const char *path = nullptr;
  // Without PATH in envp the search falls back to the parent's own PATH. The loop does not stop at
  // a match, so the last of several PATH entries counts.
  if ((flags & Y_SPAWN_SEARCH_PATH_FROM_ENVP) && envp) {
    for (const char *const *e = envp; *e; ++e)
      if (strncmp(*e, "PATH=", 5) == 0) path = *e + 5;
  }
  if (!path) path = getenv("PATH");
  if (!path) path = "/bin:/usr/bin";
  std::vector<std::string> out;
  std::string_view rest(path);
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty element means the current directory: for ls, ":/usr/bin" gives ./ls and
    // /usr/bin/ls.
    out.push_back((dir.empty() ? std::string(".") : std::string(dir)) + "/" + file);
    // Checked after the push, so the last element, or the empty one after a trailing colon, is
    // included.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

bool make_pipe(Fd ends[2], YError **error) {
  int fds[2];
  // Close-on-exec from the start, so a program started by another thread at the same moment does
  // not inherit the ends.
  if (pipe2(fds, O_CLOEXEC) == 0) {
    ends[0].reset(fds[0]);
    ends[1].reset(fds[1]);
    return true;
  }
  // Saved first, because the calls that build the message may change errno.
  int err = errno;
  y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FAILED,
              _("Failed to create pipe for communicating with child process (%s)"), strerror(err));
  return false;
}

// Reads the reports until every writer has exec'd or exited.
bool read_reports(int fd, std::vector<Report> &reports, YError **error) {
  Report r;
  size_t have = 0;
  for (;;) {
    // A read may return part of a record; have says how much of r is filled, and the next read
    // continues from there.
    ssize_t n = read(fd, reinterpret_cast<char *>(&r) + have, sizeof r - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_READ,
                  _("Failed to read from child pipe (%s)"), strerror(err));
      return false;
    }
    // End of file with no failure record is the sign of success: the write ends are close-on-exec,
    // so a successful exec closes them silently.
    if (n == 0) return true;
    have += static_cast<size_t>(n);
    if (have == sizeof r) {
      reports.push_back(r);
      have = 0;
    }
  }
}

void wait_for(YPid pid) {
  int status;
  // The status is dropped, and an error other than an interruption, such as no child being left,
  // ends the wait.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

void set_child_error(YError **error, const Report &r, const char *file, const char *directory) {
  // The caller filters out pid reports, so the default case handles exec failures.
  switch (r.kind) {
    case kChdirFailed:
      y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_CHDIR,
                  _("Failed to change to directory “%s” (%s)"), directory, strerror(r.value));
      break;
    case kDupFailed:
      y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FAILED,
                  _("Failed to redirect output or input of child process (%s)"), strerror(r.value));
      break;
    case kForkFailed:
      y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FORK, _("Failed to fork (%s)"),
                  strerror(r.value));
      break;
    default:
      y_set_error(error, Y_SPAWN_ERROR, code_for_errno(r.value),
                  _("Failed to execute child process “%s” (%s)"), file, strerror(r.value));
      break;
  }
}

}  // namespace

bool y_spawn_async_with_pipes_and_fds(const char *const *argv, const YSpawnOptions &options,
                                      YPid *child_pid, const YSpawnPipes &pipes, YError **error) {
  // Set before any check, so the caller finds 0 after a failure.
  if (child_pid) *child_pid = 0;
  y_return_val_if_fail(argv != nullptr && argv[0] != nullptr, false);
  YSpawnFlags flags = options.flags;
  // This and the checks after it refuse two different requests for one standard stream.
  y_return_val_if_fail(!(pipes.stdout_pipe && (flags & Y_SPAWN_STDOUT_TO_DEV_NULL)), false);
  y_return_val_if_fail(!(pipes.stderr_pipe && (flags & Y_SPAWN_STDERR_TO_DEV_NULL)), false);
  y_return_val_if_fail(!(pipes.stdin_pipe && (flags & Y_SPAWN_CHILD_INHERITS_STDIN)), false);
  y_return_val_if_fail(!(pipes.stdin_pipe && options.stdin_fd >= 0), false);
  y_return_val_if_fail(!(pipes.stdout_pipe && options.stdout_fd >= 0), false);
  y_return_val_if_fail(!(pipes.stderr_pipe && options.stderr_fd >= 0), false);
  // Targets 0 to 2 belong to the stream options, so extra descriptors have to go above them.
  for (const YSpawnFd &m : options.fds) y_return_val_if_fail(m.source >= 0 && m.target > 2, false);

  const char *file = argv[0];
  const char *const *child_argv = argv;
  // The first entry is then the file and the rest is the child's argv: {"/bin/ls", "ls", "-l"}
  // runs /bin/ls with argv ls -l.
  if (flags & Y_SPAWN_FILE_AND_ARGV_ZERO) {
    child_argv = argv + 1;
    y_return_val_if_fail(child_argv[0] != nullptr, false);
  }

  ChildPlan plan;
  plan.candidates = exec_candidates(file, options.envp, flags);
  plan.argv = const_cast<char *const *>(child_argv);
  plan.envp = const_cast<char *const *>(options.envp ? options.envp : environ);
  plan.shell_argv.push_back(const_cast<char *>("/bin/sh"));
  plan.shell_argv.push_back(nullptr);
  // Skips argv[0], whose place the script's path takes.
  for (const char *const *a = child_argv + 1; *a; ++a)
    plan.shell_argv.push_back(const_cast<char *>(*a));
  plan.shell_argv.push_back(nullptr);
  plan.working_directory = options.working_directory;
  plan.flags = flags;
  plan.child_setup = options.child_setup;
  plan.user_data = options.user_data;

  // Parent-side descriptors, closed on every way out.
  Fd in[2], out[2], err[2], rep[2];
  Fd dev_null;

  // Only the pipes asked for are made, while the report pipe is needed in any case. If one fails,
  // the destructors close those already open.
  bool ok = (!pipes.stdin_pipe || make_pipe(in, error)) &&
            (!pipes.stdout_pipe || make_pipe(out, error)) &&
            (!pipes.stderr_pipe || make_pipe(err, error)) && make_pipe(rep, error);
  if (!ok) return false;
  // Stdin becomes /dev/null unless something else is asked for, whereas stdout and stderr are
  // inherited unless their flag is set. For these two a given descriptor wins over the flag.
  bool null_in =
      !pipes.stdin_pipe && options.stdin_fd < 0 && !(flags & Y_SPAWN_CHILD_INHERITS_STDIN);
  bool null_out = options.stdout_fd < 0 && (flags & Y_SPAWN_STDOUT_TO_DEV_NULL);
  bool null_err = options.stderr_fd < 0 && (flags & Y_SPAWN_STDERR_TO_DEV_NULL);
  if (null_in || null_out || null_err) {
    dev_null.reset(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!dev_null) {
      int e = errno;
      y_set_error(error, Y_SPAWN_ERROR, code_for_errno(e), _("Failed to open file “%s”: %s"),
                  "/dev/null", strerror(e));
      return false;
    }
  }
  auto place = [&](int source, int target) {
    // A source of -1 means the stream is inherited and needs no placement.
    if (source >= 0) plan.moves.push_back({source, target});
  };
  // Standard stream n comes from its pipe, the caller's descriptor or
  // /dev/null, or is inherited.
  auto stream = [&](const Fd &pipe_end, int given, bool to_null) {
    return pipe_end ? pipe_end.get() : given >= 0 ? given : to_null ? dev_null.get() : -1;
  };
  // The child gets the read end for stdin and the write ends for stdout and stderr.
  place(stream(in[0], options.stdin_fd, null_in), 0);
  place(stream(out[1], options.stdout_fd, null_out), 1);
  place(stream(err[1], options.stderr_fd, null_err), 2);
  for (const YSpawnFd &m : options.fds) place(m.source, m.target);
  plan.report_fd = rep[1].get();

  bool reap_here = !(flags & Y_SPAWN_DO_NOT_REAP_CHILD);
  YPid pid = fork();
  if (pid < 0) {
    int e = errno;
    y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FORK, _("Failed to fork (%s)"), strerror(e));
    return false;
  }
  if (pid == 0) {
    // The caller will wait for the child, so it has to be a direct one and runs the program
    // itself.
    if (!reap_here) run_child(plan);
    // Detached child: an intermediate process forks the real one and exits,
    // so the real one belongs to init and needs no reaping.
    YPid grandchild = fork();
    if (grandchild < 0) fail_child(plan.report_fd, kForkFailed, errno);
    if (grandchild == 0) run_child(plan);
    // The real child may report a failure before or after this, so the parent cannot rely on the
    // order of the records.
    report(plan.report_fd, kChildPid, grandchild);
    _exit(0);
  }

  // The parent drops its copies of the child's ends; with out[1] still open here, a reader of the
  // output would not see end of file when the child exits.
  in[0].reset();
  out[1].reset();
  err[1].reset();
  // read_reports would wait forever if the parent kept a write end of its own.
  rep[1].reset();
  dev_null.reset();
  std::vector<Report> reports;
  ok = read_reports(rep[0].get(), reports, error);
  rep[0].reset();
  YPid real_pid = pid;
  if (reap_here) {
    // Collects the intermediate process, which exits right after its fork; this is done even if
    // reading the reports failed.
    wait_for(pid);
    real_pid = 0;
  }
  const Report *failure = nullptr;
  for (const Report &r : reports) {
    // The pid record replaces the 0 set for a detached child. Of several failures the first is
    // kept.
    if (r.kind == kChildPid)
      real_pid = r.value;
    else if (!failure)
      failure = &r;
  }
  if (ok && failure) {
    set_child_error(error, *failure, file, options.working_directory);
    ok = false;
  }
  if (!ok) {
    if (!reap_here) wait_for(pid);  // it has exited already or is about to
    return false;
  }
  if (child_pid) *child_pid = real_pid;
  // Ownership passes to the caller only here, after the last possible failure; until then the Fd
  // objects close the ends.
  if (pipes.stdin_pipe) *pipes.stdin_pipe = in[1].release();
  if (pipes.stdout_pipe) *pipes.stdout_pipe = out[0].release();
  if (pipes.stderr_pipe) *pipes.stderr_pipe = err[0].release();
  return true;
}

bool y_spawn_async_with_pipes(const char *working_directory, char **argv, char **envp,
                              YSpawnFlags flags, YSpawnChildSetupFunc child_setup,
                              ypointer user_data, YPid *child_pid, int *stdin_pipe,
                              int *stdout_pipe, int *stderr_pipe, YError **error) {
  YSpawnOptions options;
  options.working_directory = working_directory;
  options.envp = envp;
  options.flags = flags;
  options.child_setup = child_setup;
  options.user_data = user_data;
  return y_spawn_async_with_pipes_and_fds(argv, options, child_pid,
                                          {stdin_pipe, stdout_pipe, stderr_pipe}, error);
}

bool y_spawn_sync(const char *working_directory, const char *const *argv, const char *const *envp,
                  YSpawnFlags flags, YSpawnChildSetupFunc child_setup, ypointer user_data,
                  std::string *standard_output, std::string *standard_error, int *wait_status,
                  YError **error) {
  y_return_val_if_fail(!(standard_output && (flags & Y_SPAWN_STDOUT_TO_DEV_NULL)), false);
  y_return_val_if_fail(!(standard_error && (flags & Y_SPAWN_STDERR_TO_DEV_NULL)), false);
  YSpawnOptions options;
  options.working_directory = working_directory;
  options.envp = envp;
  // The waitpid below needs a direct child, and a detached one would leave no status to collect.
  options.flags = flags | Y_SPAWN_DO_NOT_REAP_CHILD;
  options.child_setup = child_setup;
  options.user_data = user_data;
  int out = -1, err = -1;
  YPid pid = 0;
  if (!y_spawn_async_with_pipes_and_fds(
          argv, options, &pid,
          {nullptr, standard_output ? &out : nullptr, standard_error ? &err : nullptr}, error))
    return false;
  // Cleared only once the child has started, so a failed start leaves the caller's strings as they
  // were.
  if (standard_output) standard_output->clear();
  if (standard_error) standard_error->clear();

  // Both streams at once, so a child filling one pipe never blocks on it.
  Fd streams[2] = {Fd(out), Fd(err)};
  // poll ignores an entry whose descriptor is -1, so a stream that was not asked for takes no
  // part, and with neither asked for the loop does not run.
  struct pollfd polls[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string *sinks[2] = {standard_output, standard_error};
  bool read_failed = false;
  int read_errno = 0;
  while (polls[0].fd >= 0 || polls[1].fd >= 0) {
    if (poll(polls, 2, -1) < 0) {
      if (errno == EINTR) continue;
      read_failed = true;
      read_errno = errno;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, hang-up included, since output may still be waiting; the read
      // returns 0 once the pipe is drained.
      if (polls[i].fd < 0 || !polls[i].revents) continue;
      char buffer[4096];
      ssize_t n = read(polls[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0) {
        read_failed = true;
        read_errno = errno;
      }
      streams[i].reset();
      // Takes the stream out of both poll and the loop condition.
      polls[i].fd = -1;
    }
    if (read_failed) break;
  }
  // Closed before waiting, so that after a failed read a child still writing gets an error instead
  // of blocking on a full pipe and stalling the wait.
  for (Fd &stream : streams) stream.reset();

  int status = 0;
  // Runs after a read failure too, so the child does not stay behind as a zombie.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    // An earlier read error is kept as the one to report.
    if (!read_failed) {
      read_failed = true;
      read_errno = errno;
    }
    break;
  }
  if (read_failed) {
    y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_READ,
                _("Failed to read data from child process (%s)"), strerror(read_errno));
    return false;
  }
  if (wait_status) *wait_status = status;
  return true;
}

// Takes the raw status from waitpid, not an exit code: on Linux exit(3) arrives as 768. A non-zero
// exit goes into its own error domain with the exit code as the error code, so a caller can tell 3
// from 4; other endings use the general spawn domain.
bool y_spawn_check_wait_status(int wait_status, YError **error) {
  if (WIFEXITED(wait_status)) {
    int code = WEXITSTATUS(wait_status);
    if (code == 0) return true;
    y_set_error(error, Y_SPAWN_EXIT_ERROR, code, _("Child process exited with code %ld"),
                static_cast<long>(code));
  } else if (WIFSIGNALED(wait_status)) {
    y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FAILED, _("Child process killed by signal %ld"),
                static_cast<long>(WTERMSIG(wait_status)));
  } else if (WIFSTOPPED(wait_status)) {
    y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FAILED,
                _("Child process stopped by signal %ld"), static_cast<long>(WSTOPSIG(wait_status)));
  } else {
    y_set_error_literal(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FAILED,
                        _("Child process exited abnormally"));
  }
  return false;
}

// A pid holds no resource in this process, so there is nothing to release.
void y_spawn_close_pid(YPid) {}

bool y_unix_open_pipe(int fds[2], int flags, YError **error) {
  y_return_val_if_fail((flags & ~(FD_CLOEXEC | O_CLOEXEC | O_NONBLOCK)) == 0, false);
  // FD_CLOEXEC is accepted as another spelling but has a different value from O_CLOEXEC, and pipe2
  // understands only the latter, so it is translated.
  int pipe_flags = (flags & (FD_CLOEXEC | O_CLOEXEC)) ? O_CLOEXEC : 0;
  if (flags & O_NONBLOCK) pipe_flags |= O_NONBLOCK;
  if (pipe2(fds, pipe_flags) == 0) return true;
  int e = errno;
  y_set_error(error, Y_FILE_ERROR, y_file_error_from_errno(e), "%s", strerror(e));
  return false;
}
