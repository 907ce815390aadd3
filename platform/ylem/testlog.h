// The test log decoder for a reader that keeps pace with a test program:
// records are decoded one at a time into storage the buffer reuses, so a
// steady stream costs no allocation per record.
#pragma once

#include <ylem.h>

// The next complete record, or null when none is buffered. The record and
// its strings belong to the buffer and stay valid until the next call to
// this function, y_test_log_buffer_pop, _push or _free.
const YTestLogMsg *y_test_log_buffer_next(YTestLogBuffer *tbuffer);
