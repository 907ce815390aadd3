// Starting child processes: fork and exec with a child-setup callback,
// standard-stream pipes, descriptors handed down by number, and the checks
// of wait statuses.
//
// Nothing leaks into a child: every descriptor not handed down explicitly is
// marked close-on-exec before the program starts (unless
// Y_SPAWN_LEAVE_DESCRIPTORS_OPEN), the pipes returned to the caller are
// close-on-exec, and the signal mask of the child starts empty. A program
// that cannot be executed is reported through a close-on-exec error pipe,
// so the caller gets the reason as a Y_SPAWN_ERROR.
#pragma once

#include <span>
#include <string>

#include "ylem/error.h"

typedef int YPid;

YQuark y_spawn_error_quark();
#define Y_SPAWN_ERROR (y_spawn_error_quark())
enum YSpawnError {
  Y_SPAWN_ERROR_FORK,
  Y_SPAWN_ERROR_READ,
  Y_SPAWN_ERROR_CHDIR,
  Y_SPAWN_ERROR_ACCES,
  Y_SPAWN_ERROR_PERM,
  Y_SPAWN_ERROR_TOO_BIG,
  Y_SPAWN_ERROR_NOEXEC,
  Y_SPAWN_ERROR_NAMETOOLONG,
  Y_SPAWN_ERROR_NOENT,
  Y_SPAWN_ERROR_NOMEM,
  Y_SPAWN_ERROR_NOTDIR,
  Y_SPAWN_ERROR_LOOP,
  Y_SPAWN_ERROR_TXTBUSY,
  Y_SPAWN_ERROR_IO,
  Y_SPAWN_ERROR_NFILE,
  Y_SPAWN_ERROR_MFILE,
  Y_SPAWN_ERROR_INVAL,
  Y_SPAWN_ERROR_ISDIR,
  Y_SPAWN_ERROR_LIBBAD,
  Y_SPAWN_ERROR_FAILED,
};

// A child that exited with a non-zero code: the code is the error code.
YQuark y_spawn_exit_error_quark();
#define Y_SPAWN_EXIT_ERROR (y_spawn_exit_error_quark())

enum YSpawnFlags : unsigned {
  Y_SPAWN_DEFAULT = 0,
  Y_SPAWN_LEAVE_DESCRIPTORS_OPEN = 1 << 0,
  // The caller reaps the child (with a child watch or waitpid); otherwise
  // the child is detached and nobody needs to.
  Y_SPAWN_DO_NOT_REAP_CHILD = 1 << 1,
  // Look argv[0] up in PATH when it holds no slash.
  Y_SPAWN_SEARCH_PATH = 1 << 2,
  Y_SPAWN_STDOUT_TO_DEV_NULL = 1 << 3,
  Y_SPAWN_STDERR_TO_DEV_NULL = 1 << 4,
  // Otherwise standard input is /dev/null (or the pipe or descriptor given).
  Y_SPAWN_CHILD_INHERITS_STDIN = 1 << 5,
  // argv[0] is the file to run and argv[1] onwards the child's whole argv.
  Y_SPAWN_FILE_AND_ARGV_ZERO = 1 << 6,
  // Like SEARCH_PATH, but with the PATH of envp when it has one.
  Y_SPAWN_SEARCH_PATH_FROM_ENVP = 1 << 7,
};
constexpr YSpawnFlags operator|(YSpawnFlags a, YSpawnFlags b) {
  return static_cast<YSpawnFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Runs in the child after fork, once the descriptors are in place and
// marked close-on-exec, before the program is executed. Only
// async-signal-safe calls belong here.
typedef void (*YSpawnChildSetupFunc)(ypointer user_data);

// A descriptor of the parent handed to the child under the number target.
struct YSpawnFd {
  int source;
  int target;
};

struct YSpawnOptions {
  const char *working_directory = nullptr;
  const char *const *envp = nullptr;  // null: the parent's environment
  YSpawnFlags flags = Y_SPAWN_DEFAULT;
  YSpawnChildSetupFunc child_setup = nullptr;
  ypointer user_data = nullptr;
  // Descriptors to use as the child's standard streams; -1 keeps the flag
  // and pipe rules. Each is left open in the parent.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::span<const YSpawnFd> fds = {};
};

// The pipe ends returned to the parent (close-on-exec): a non-null pointer
// asks for that pipe.
struct YSpawnPipes {
  int *stdin_pipe = nullptr;
  int *stdout_pipe = nullptr;
  int *stderr_pipe = nullptr;
};

bool y_spawn_async_with_pipes_and_fds(const char *const *argv, const YSpawnOptions &options,
                                      YPid *child_pid, const YSpawnPipes &pipes, YError **error);

bool y_spawn_async_with_pipes(const char *working_directory, char **argv, char **envp,
                              YSpawnFlags flags, YSpawnChildSetupFunc child_setup,
                              ypointer user_data, YPid *child_pid, int *stdin_pipe,
                              int *stdout_pipe, int *stderr_pipe, YError **error);

// Runs the child to its end, collecting its standard output and error when
// asked (a null string leaves that stream to the flags: inherited or
// /dev/null). True when it ran, whatever its exit status, which goes to
// *wait_status.
bool y_spawn_sync(const char *working_directory, const char *const *argv, const char *const *envp,
                  YSpawnFlags flags, YSpawnChildSetupFunc child_setup, ypointer user_data,
                  std::string *standard_output, std::string *standard_error, int *wait_status,
                  YError **error);

// True when the wait status says the child exited with code 0; otherwise an
// error: Y_SPAWN_EXIT_ERROR with the exit code, or Y_SPAWN_ERROR_FAILED for
// a child killed or stopped by a signal.
bool y_spawn_check_wait_status(int wait_status, YError **error);

// Nothing to release on this system; kept for callers that pair it with a
// child watch.
void y_spawn_close_pid(YPid pid);

// A pipe; flags may hold FD_CLOEXEC (or O_CLOEXEC) and O_NONBLOCK.
bool y_unix_open_pipe(int fds[2], int flags, YError **error);
