// Subprocess objects: a program started with optional pipes, then waited
// for and checked; a child left running is reaped later.
#include "ylem/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "ylem/fd.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/refcount.h"

// Starts a child program, exchanges data with it over pipes and collects its wait status.
// y_subprocess_newv turns the flags into spawn options and keeps the pid and the parent's pipe
// ends, and y_subprocess_new only gathers its arguments for it. y_subprocess_wait stores the
// status and sets waited: the status getters need that flag set, while the identifier and signals
// need it clear. y_subprocess_communicate drains the pipes and then ends in the same wait.
struct YSubprocess : YRefCounted<YSubprocess> {
  // A child still running when the last reference goes is reaped later by
  // the default context, so it never lingers as a zombie.
  ~YSubprocess() {
    if (waited) return;
    int ignored;
    // Zero means the child is still running. If it has already ended, this call reaps it and no
    // watch is needed.
    if (waitpid(pid, &ignored, WNOHANG) == 0) {
      YMainContext *context = y_main_context_default();
      y_main_context_push_thread_default(context);
      // The watch gets the pid alone and no user data, since this object is about to be gone when
      // the callback runs.
      y_child_watch_add(
          pid, [](YPid, int, ypointer) {}, nullptr);
      y_main_context_pop_thread_default(context);
    }
  }
  YPid pid = 0;
  std::string identifier;
  bool waited = false;
  // The raw value from waitpid, to be decoded with WIFEXITED and its relatives; it is not the exit
  // code itself.
  int status = 0;
  Fd stdin_fd;
  Fd stdout_fd;
  Fd stderr_fd;
};

namespace {

// Guards the status getters: before the wait, status is still 0, which would decode as a
// successful exit.
bool waited_or_fail(YSubprocess *subprocess) {
  y_return_val_if_fail(subprocess != nullptr, false);
  y_return_val_if_fail(subprocess->waited, false);
  return true;
}

}  // namespace

YSubprocess *y_subprocess_newv(const char *const *argv, YSubprocessFlags flags, YError **error) {
  y_return_val_if_fail(argv != nullptr && argv[0] != nullptr, nullptr);
  y_return_val_if_fail(
      !((flags & Y_SUBPROCESS_FLAGS_STDIN_PIPE) && (flags & Y_SUBPROCESS_FLAGS_STDIN_INHERIT)),
      nullptr);
  y_return_val_if_fail(
      !((flags & Y_SUBPROCESS_FLAGS_STDOUT_PIPE) && (flags & Y_SUBPROCESS_FLAGS_STDOUT_SILENCE)),
      nullptr);
  unsigned err_modes = flags & (Y_SUBPROCESS_FLAGS_STDERR_PIPE | Y_SUBPROCESS_FLAGS_STDERR_SILENCE |
                                Y_SUBPROCESS_FLAGS_STDERR_MERGE);
  // Clearing the lowest set bit leaves zero only if at most one mode was given. PIPE with MERGE is
  // 16 + 64 = 80, and 80 & 79 = 64, so it is refused.
  y_return_val_if_fail((err_modes & (err_modes - 1)) == 0, nullptr);

  YSpawnOptions options;
  // The child must be left unreaped, because its status is collected here with waitpid.
  unsigned spawn_flags = Y_SPAWN_SEARCH_PATH | Y_SPAWN_DO_NOT_REAP_CHILD;
  if (flags & Y_SUBPROCESS_FLAGS_STDIN_INHERIT) spawn_flags |= Y_SPAWN_CHILD_INHERITS_STDIN;
  if (flags & Y_SUBPROCESS_FLAGS_STDOUT_SILENCE) spawn_flags |= Y_SPAWN_STDOUT_TO_DEV_NULL;
  if (flags & Y_SUBPROCESS_FLAGS_STDERR_SILENCE) spawn_flags |= Y_SPAWN_STDERR_TO_DEV_NULL;
  if (flags & Y_SUBPROCESS_FLAGS_INHERIT_FDS) spawn_flags |= Y_SPAWN_LEAVE_DESCRIPTORS_OPEN;

  YSpawnPipes pipes;
  // A stream without a pipe keeps -1.
  int stdin_pipe = -1, stdout_pipe = -1, stderr_pipe = -1;
  if (flags & Y_SUBPROCESS_FLAGS_STDIN_PIPE) pipes.stdin_pipe = &stdin_pipe;
  if (flags & Y_SUBPROCESS_FLAGS_STDERR_PIPE) pipes.stderr_pipe = &stderr_pipe;
  Fd merged_read, merged_write;
  if (flags & Y_SUBPROCESS_FLAGS_STDERR_MERGE) {
    if (flags & Y_SUBPROCESS_FLAGS_STDOUT_PIPE) {
      // One pipe behind both streams.
      int merged[2];
      if (!y_unix_open_pipe(merged, FD_CLOEXEC, error)) return nullptr;
      merged_read.reset(merged[0]);
      merged_write.reset(merged[1]);
      // Both streams share one write end, so the parent reads them mixed through stdout_fd, and
      // stderr_fd stays empty.
      options.stdout_fd = options.stderr_fd = merged_write.get();
    } else if (flags & Y_SUBPROCESS_FLAGS_STDOUT_SILENCE) {
      spawn_flags |= Y_SPAWN_STDERR_TO_DEV_NULL;
    } else {
      // Standard output is neither piped nor silenced here, so standard error is pointed at the
      // parent's standard output.
      options.stderr_fd = STDOUT_FILENO;
    }
  } else if (flags & Y_SUBPROCESS_FLAGS_STDOUT_PIPE) {
    pipes.stdout_pipe = &stdout_pipe;
  }
  options.flags = static_cast<YSpawnFlags>(spawn_flags);

  YPid pid = 0;
  bool ok = y_spawn_async_with_pipes_and_fds(argv, options, &pid, pipes, error);
  // The parent must drop its copy of the write end, or reads from the merged pipe would never see
  // end of file, even after the child exits.
  merged_write.reset();
  if (!ok) return nullptr;
  auto *subprocess = new YSubprocess;
  subprocess->pid = pid;
  subprocess->stdin_fd.reset(stdin_pipe);
  subprocess->stderr_fd.reset(stderr_pipe);
  subprocess->stdout_fd = merged_read ? std::move(merged_read) : Fd(stdout_pipe);
  subprocess->identifier = std::to_string(subprocess->pid);
  return subprocess;
}

YSubprocess *y_subprocess_new(YSubprocessFlags flags, YError **error, const char *argv0, ...) {
  y_return_val_if_fail(argv0 != nullptr, nullptr);
  std::vector<const char *> argv{argv0};
  va_list args;
  va_start(args, argv0);
  while (const char *arg = va_arg(args, const char *)) argv.push_back(arg);
  va_end(args);
  // The loop stops at the closing null without storing it, so it is added back for
  // y_subprocess_newv. The vector only borrows the strings.
  argv.push_back(nullptr);
  return y_subprocess_newv(argv.data(), flags, error);
}

void y_subprocess_unref(YSubprocess *subprocess) {
  y_return_if_fail(subprocess != nullptr);
  subprocess->release();
}

const char *y_subprocess_get_identifier(YSubprocess *subprocess) {
  y_return_val_if_fail(subprocess != nullptr, nullptr);
  return subprocess->waited ? nullptr : subprocess->identifier.c_str();
}

bool y_subprocess_wait(YSubprocess *subprocess, YError **error) {
  y_return_val_if_fail(subprocess != nullptr, false);
  // Repeated waits succeed from the stored result; the pid has been reaped and can't be waited for
  // again.
  if (subprocess->waited) return true;
  int status = 0;
  while (waitpid(subprocess->pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    // Saved first, because the calls that build the message may change errno.
    int e = errno;
    y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_FAILED, _("Failed to wait for child (%s)"),
                strerror(e));
    return false;
  }
  subprocess->status = status;
  subprocess->waited = true;
  return true;
}

bool y_subprocess_wait_check(YSubprocess *subprocess, YError **error) {
  // The status is checked only if the wait worked. A child that exits with 3 gives false here, yet
  // waited is set and the getters can be used.
  return y_subprocess_wait(subprocess, error) &&
         y_spawn_check_wait_status(subprocess->status, error);
}

bool y_subprocess_communicate(YSubprocess *subprocess, std::string_view stdin_data,
                              std::string *standard_output, std::string *standard_error,
                              YError **error) {
  y_return_val_if_fail(subprocess != nullptr, false);
  y_return_val_if_fail(stdin_data.empty() || subprocess->stdin_fd, false);
  if (standard_output) standard_output->clear();
  if (standard_error) standard_error->clear();
  // Writing and reading interleave, so neither side can fill a pipe and
  // wait for the other.
  if (subprocess->stdin_fd) fcntl(subprocess->stdin_fd.get(), F_SETFL, O_NONBLOCK);
  size_t written = 0;
  // With nothing to send, the pipe is closed at once so that the child sees end of input.
  if (stdin_data.empty()) subprocess->stdin_fd.reset();
  struct pollfd polls[3];
  // polls, sinks and fds share one index: 0 for stdin, 1 for stdout, 2 for stderr. A pipe with a
  // null sink is still drained and its data dropped, so the child can't block on it.
  std::string *sinks[3] = {nullptr, standard_output, standard_error};
  Fd *fds[3] = {&subprocess->stdin_fd, &subprocess->stdout_fd, &subprocess->stderr_fd};
  for (;;) {
    int n_open = 0;
    for (int i = 0; i < 3; ++i) {
      // Entries are rebuilt each round because pipes close along the way; poll skips negative
      // descriptors.
      polls[i] = {fds[i]->get(), static_cast<short>(i == 0 ? POLLOUT : POLLIN), 0};
      if (*fds[i]) ++n_open;
    }
    // The loop ends when all pipes are closed, not when the child exits.
    if (n_open == 0) break;
    if (poll(polls, 3, -1) < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      y_set_error(error, Y_SPAWN_ERROR, Y_SPAWN_ERROR_READ,
                  _("Failed to read data from child process (%s)"), strerror(e));
      return false;
    }
    if (polls[0].fd >= 0 && polls[0].revents) {
      // A write may take only part of the data; written remembers where the next round goes on.
      ssize_t n = write(polls[0].fd, stdin_data.data() + written, stdin_data.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == stdin_data.size())
        subprocess->stdin_fd.reset();  // a child that stops reading gets no more
    }
    for (int i = 1; i < 3; ++i) {
      // Any event counts, not just POLLIN: a hangup may come alone, and the read then returns 0.
      if (polls[i].fd < 0 || !polls[i].revents) continue;
      char buffer[4096];
      ssize_t n = read(polls[i].fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n > 0) {
        if (sinks[i]) sinks[i]->append(buffer, static_cast<size_t>(n));
        continue;
      }
      // Reached on end of file or a real read error; both end this stream without failing the
      // call.
      fds[i]->reset();
    }
  }
  return y_subprocess_wait(subprocess, error);
}

bool y_subprocess_get_if_exited(YSubprocess *subprocess) {
  return waited_or_fail(subprocess) && WIFEXITED(subprocess->status);
}

int y_subprocess_get_exit_status(YSubprocess *subprocess) {
  // The fallback is 1 and not 0, so that a call before the wait does not look like success.
  if (!waited_or_fail(subprocess)) return 1;
  y_return_val_if_fail(WIFEXITED(subprocess->status), 1);
  return WEXITSTATUS(subprocess->status);
}

bool y_subprocess_get_if_signaled(YSubprocess *subprocess) {
  return waited_or_fail(subprocess) && WIFSIGNALED(subprocess->status);
}

int y_subprocess_get_term_sig(YSubprocess *subprocess) {
  if (!waited_or_fail(subprocess)) return 0;
  y_return_val_if_fail(WIFSIGNALED(subprocess->status), 0);
  return WTERMSIG(subprocess->status);
}

bool y_subprocess_get_successful(YSubprocess *subprocess) {
  return waited_or_fail(subprocess) && WIFEXITED(subprocess->status) &&
         WEXITSTATUS(subprocess->status) == 0;
}

void y_subprocess_send_signal(YSubprocess *subprocess, int signum) {
  y_return_if_fail(subprocess != nullptr);
  // After the wait the pid may belong to someone else.
  if (!subprocess->waited) kill(subprocess->pid, signum);
}

void y_subprocess_force_exit(YSubprocess *subprocess) {
  // SIGKILL cannot be caught or ignored, but this only sends it; the child must still be waited
  // for.
  y_subprocess_send_signal(subprocess, SIGKILL);
}
