// Whether a tool's standard output reached its destination. Every write to
// standard output (through y_print or stdio) is checked here before a tool
// chooses its exit status, so a full disk or a closed pipe is never reported
// as success.
#pragma once

#include "ylem/private-abi.h"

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
extern "C" int y_exit_status_checked(int status) Y_PRIVATE_ABI(y__exit_status_checked);
