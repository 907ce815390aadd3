// For the D-Bus client's tests: running the default main context until
// something has happened.
#pragma once

#include <functional>
#include <type_traits>

#include "ylem/mainloop.h"

// Iterates the default context until done() or the time is up.
inline bool spin_until(const std::function<bool()> &done, int timeout_ms = 10000) {
  using SourceResult = std::invoke_result_t<YSourceFunc, ypointer>;  // whatever "stop" is spelt as
  bool timed_out = false;
  yuint timer = y_timeout_add(
      static_cast<yuint>(timeout_ms),
      [](ypointer flag) -> SourceResult {
        *static_cast<bool *>(flag) = true;
        return SourceResult(0);
      },
      &timed_out);
  while (!done() && !timed_out) y_main_context_iteration(nullptr, true);
  if (!timed_out) y_source_remove(timer);
  return done();
}
