// A child process object: start a program by name (looked up in PATH when
// it holds no slash), optionally with pipes, then wait for it and check how
// it ended.
#pragma once

#include <string>
#include <string_view>

#include "ylem/error.h"
#include "ylem/spawn.h"

enum YSubprocessFlags : unsigned {
  Y_SUBPROCESS_FLAGS_NONE = 0,
  Y_SUBPROCESS_FLAGS_STDIN_PIPE = 1 << 0,
  // Otherwise standard input is /dev/null (or the pipe).
  Y_SUBPROCESS_FLAGS_STDIN_INHERIT = 1 << 1,
  Y_SUBPROCESS_FLAGS_STDOUT_PIPE = 1 << 2,
  Y_SUBPROCESS_FLAGS_STDOUT_SILENCE = 1 << 3,
  Y_SUBPROCESS_FLAGS_STDERR_PIPE = 1 << 4,
  Y_SUBPROCESS_FLAGS_STDERR_SILENCE = 1 << 5,
  // Standard error goes wherever standard output goes.
  Y_SUBPROCESS_FLAGS_STDERR_MERGE = 1 << 6,
  // Descriptors of the parent stay open in the child.
  Y_SUBPROCESS_FLAGS_INHERIT_FDS = 1 << 7,
};
constexpr YSubprocessFlags operator|(YSubprocessFlags a, YSubprocessFlags b) {
  return static_cast<YSubprocessFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

struct YSubprocess;

YSubprocess *y_subprocess_newv(const char *const *argv, YSubprocessFlags flags, YError **error);
// The argument list ends with a null pointer.
YSubprocess *y_subprocess_new(YSubprocessFlags flags, YError **error, const char *argv0, ...)
    __attribute__((sentinel));
// A child still running when the last reference goes is reaped later by a
// child watch on the default context.
void y_subprocess_unref(YSubprocess *subprocess);

// The process id as text, or null once the process has been waited for.
const char *y_subprocess_get_identifier(YSubprocess *subprocess);

// Waits for the process to end. False only when waiting failed.
bool y_subprocess_wait(YSubprocess *subprocess, YError **error);
// Waits, then fails unless the process exited normally with status 0.
bool y_subprocess_wait_check(YSubprocess *subprocess, YError **error);
// Writes stdin_data to the stdin pipe (then closes it), collects the stdout
// and stderr pipes into the strings given, and waits.
bool y_subprocess_communicate(YSubprocess *subprocess, std::string_view stdin_data,
                              std::string *standard_output, std::string *standard_error,
                              YError **error);

// Valid after a wait.
bool y_subprocess_get_if_exited(YSubprocess *subprocess);
int y_subprocess_get_exit_status(YSubprocess *subprocess);
bool y_subprocess_get_if_signaled(YSubprocess *subprocess);
int y_subprocess_get_term_sig(YSubprocess *subprocess);
bool y_subprocess_get_successful(YSubprocess *subprocess);

// Does nothing once the process has been waited for.
void y_subprocess_send_signal(YSubprocess *subprocess, int signum);
void y_subprocess_force_exit(YSubprocess *subprocess);
