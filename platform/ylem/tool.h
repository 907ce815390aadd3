// What a program of the suite sets up before anything else, so that no
// failure ends it unreported: running out of memory is a message and status
// 1 (oom.h), a file grown past the size limit is a write error (EFBIG) the
// program reports rather than a kill by SIGXFSZ, and standard output and
// standard error retry writes that a signal interrupted (stdio itself would
// drop the buffered text and report a failure). Standard output that is no
// terminal gets a 64 KiB buffer, so that a large output takes few writes.
#pragma once

#include "ylem/private-abi.h"

// Call once at the start of main, after y_i18n_init. program names the
// program in the out-of-memory message (null: the name given to
// y_set_prgname).
void y_tool_init(const char *program = nullptr) Y_PRIVATE_ABI(y__tool_init);
