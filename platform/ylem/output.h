// Whether a tool's standard output reached its destination. Every write to
// standard output (through y_print or stdio) is checked here before a tool
// chooses its exit status, so a full disk or a closed pipe is never reported
// as success.
#pragma once

// Gives standard output a 64 KiB buffer, unless it is a terminal, so that a
// large output goes out in few writes. Call before anything is written.
void y_stdout_use_large_buffer();

// Flushes standard output; true once any write to it has failed.
bool y_stdout_failed();

// Records a failed write to standard output (errno value err) made outside
// stdio, for example with write(2) on descriptor 1.
void y_stdout_note_failure(int err);

// Prints "Failed to write to standard output: REASON" to standard error,
// once per process.
void y_stdout_report_failure();

// The exit status a tool should end with: status, or 1 after the report
// above when some of its standard output was lost.
int y_exit_status_checked(int status);
