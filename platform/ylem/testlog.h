// The test log for a writer and a reader that keep pace with each other:
// records are encoded into the writer's own buffer and decoded one at a
// time into storage the buffer reuses, so a steady stream costs no
// allocation per record.
#pragma once

#include <ylem.h>

#include <string>

// The next complete record, or null when none is buffered. The record and
// its strings belong to the buffer and stay valid until the next call to
// this function, y_test_log_buffer_pop, _push or _free.
const YTestLogMsg *y_test_log_buffer_next(YTestLogBuffer *tbuffer);

// Appends one encoded record to out, as y_test_log_encode returns it.
void y_test_log_encode_append(std::string &out, YTestLogType log_type, yuint n_strings,
                              const char *const *strings, yuint n_nums, const long double *nums);
