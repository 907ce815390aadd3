/*
 * Keeps the first standard output error in stdout_errno, whether a caller noted it or the flush in
 * y_stdout_failed found it. y_exit_status_checked runs that flush before it picks a status, and
 * reported limits the message to one print.
 */
#include "ylem/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"

namespace {
int stdout_errno = 0;
bool reported = false;
}  // namespace

void y_stdout_use_large_buffer() {
  // A terminal keeps its line buffering: someone reads it as it comes.
  static char buffer[64 * 1024];
  if (!isatty(STDOUT_FILENO)) setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void y_stdout_note_failure(int err) {
  // Later errors are dropped. An err of 0 becomes EIO, because 0 here means no failure.
  if (stdout_errno == 0) stdout_errno = err ? err : EIO;
}

bool y_stdout_failed() {
  if (fflush(stdout) != 0) y_stdout_note_failure(errno);
  // The error flag of an earlier write stays set even if this flush has nothing left to send and
  // succeeds.
  if (ferror(stdout)) y_stdout_note_failure(EIO);
  return stdout_errno != 0;
}

void y_stdout_report_failure() {
  if (reported) return;
  reported = true;
  y_printerr(_("Failed to write to standard output: %s\n"),
             y_strerror(stdout_errno ? stdout_errno : EIO));
}

int y_exit_status_checked(int status) {
  if (!y_stdout_failed()) return status;
  y_stdout_report_failure();
  return 1;
}
