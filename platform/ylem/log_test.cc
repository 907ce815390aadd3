// Tests of the logger: handlers, levels, fatal masks and the report texts.
#define Y_LOG_DOMAIN "Test"
#include "ylem/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> captured;

void capture(const char *domain, YLogLevelFlags level, const char *message, void *) {
  captured.push_back(std::string(domain ? domain : "") + "|" +
                     std::to_string(level & Y_LOG_LEVEL_MASK) + "|" + message);
}

int guarded(int x) {
  y_return_val_if_fail(x > 0, -1);
  return x;
}

}  // namespace

TEST(Log, AlwaysFatalReadThenWrite) {
  // Reading the mask means setting the default (recursion plus error).
  YLogLevelFlags old = y_log_set_always_fatal(Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR);
  YLogLevelFlags read = y_log_set_always_fatal(old);
  EXPECT_EQ(read, Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR);
  // Error level cannot be cleared.
  y_log_set_always_fatal(static_cast<YLogLevelFlags>(0));
  EXPECT_EQ(y_log_set_always_fatal(old) & Y_LOG_LEVEL_ERROR, Y_LOG_LEVEL_ERROR);
}

TEST(Log, PreconditionReportIsCritical) {
  captured.clear();
  y_log_set_default_handler(capture, nullptr);
  EXPECT_EQ(guarded(0), -1);
  EXPECT_EQ(guarded(3), 3);
  y_log_set_default_handler(nullptr, nullptr);
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0],
            "Test|" + std::to_string(Y_LOG_LEVEL_CRITICAL) + "|guarded: assertion 'x > 0' failed");
}

TEST(LogDeathTest, FatalWarningsAbort) {
  EXPECT_DEATH(
      {
        y_log_set_always_fatal(y_log_set_always_fatal(Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR) |
                               Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_CRITICAL);
        y_warning("boom %d", 7);
      },
      "Test-WARNING \\*\\*: boom 7");
  EXPECT_DEATH(y_assert(1 + 1 == 3), "assertion failed: \\(1 \\+ 1 == 3\\)");
}
