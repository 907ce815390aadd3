// The test log decoder on arbitrary bytes, pushed in two pieces.
#include <ylem.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  YTestLogBuffer *b = y_test_log_buffer_new();
  size_t half = size / 2;
  y_test_log_buffer_push(b, static_cast<yuint>(half), data);
  y_test_log_buffer_push(b, static_cast<yuint>(size - half), data + half);
  while (YTestLogMsg *m = y_test_log_buffer_pop(b)) {
    for (yuint i = 0; i < m->n_strings; ++i)
      if (!m->strings[i]) __builtin_trap();
    // Only types of the enumeration come out, whatever the record said.
    if (static_cast<yuint32>(m->log_type) > Y_TEST_LOG_STOP_SUITE) __builtin_trap();
    y_test_log_msg_free(m);
  }
  y_test_log_buffer_pending(b);
  y_test_log_buffer_free(b);
  return 0;
}
