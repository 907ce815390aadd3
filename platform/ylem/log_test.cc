// Tests of the logger: handlers, levels, fatal masks and the report texts.
#define Y_LOG_DOMAIN "Test"
#include "ylem/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the logger through what a handler receives and through the process dying. Where a message
// can be captured, a test installs capture as a handler, logs, and compares strings of the form
// domain|level|message in the shared list, which it clears first. Handlers and masks are global to
// the process, so tests undo their changes. Cases that abort run in death tests, where the child
// process takes its changed state with it.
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
  // Returns what the call above set and puts the original mask back in one step.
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
  // Put back before ASSERT_EQ, which would leave the test on a failure with capture still
  // installed.
  y_log_set_default_handler(nullptr, nullptr);
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0],
            "Test|" + std::to_string(Y_LOG_LEVEL_CRITICAL) + "|guarded: assertion 'x > 0' failed");
}

// The inner call returns the current mask while setting the default; the outer one adds warning
// and critical to it. This happens in the child, so the parent's mask stays as it was.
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

namespace {

int null_checked(const char *p) {
  y_return_val_if_fail(p != nullptr, -1);
  return 0;
}

}  // namespace

TEST(Log, PlatformPreconditionReportsSpellNullTheCWay) {
  captured.clear();
  y_log_set_default_handler(capture, nullptr);
  EXPECT_EQ(null_checked(nullptr), -1);
  y_log_set_default_handler(nullptr, nullptr);
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0], "Test|" + std::to_string(Y_LOG_LEVEL_CRITICAL) +
                             "|null_checked: assertion 'p != NULL' failed");
}

TEST(Log, DomainHandlersTakeTheirLevelsTheLatestFirst) {
  captured.clear();
  YLogFunc old = y_log_set_default_handler(capture, nullptr);
  EXPECT_EQ(old, y_log_default_handler);
  std::vector<std::string> other;
  // Without captures the lambda converts to a plain function pointer, so the vector has to arrive
  // through data.
  auto to_other = [](const char *, YLogLevelFlags, const char *message, void *data) {
    static_cast<std::vector<std::string> *>(data)->push_back(message);
  };
  unsigned first =
      y_log_set_handler("Test", Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_MESSAGE, to_other, &other);
  unsigned second = y_log_set_handler("Test", Y_LOG_LEVEL_MESSAGE, capture, nullptr);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second);
  y_warning("w");                            // first
  y_message("m");                            // second, the latest
  y_log("Other", Y_LOG_LEVEL_WARNING, "o");  // no handler of its domain: the default
  y_log_remove_handler("Test", second);
  y_message("m2");  // first again
  y_log_remove_handler("Test", first);
  // By now no Test handler is left, so this report reaches capture as the third entry, after "m"
  // and "o".
  y_log_remove_handler("Test", first);  // gone: a critical report, to the default handler
  y_log_set_default_handler(nullptr, nullptr);
  EXPECT_EQ(other, (std::vector<std::string>{"w", "m2"}));
  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(captured[0], "Test|" + std::to_string(Y_LOG_LEVEL_MESSAGE) + "|m");
  EXPECT_EQ(captured[1], "Other|" + std::to_string(Y_LOG_LEVEL_WARNING) + "|o");
  EXPECT_NE(captured[2].find("could not find handler"), std::string::npos);
}

TEST(LogDeathTest, DomainFatalMaskAbortsThatDomainOnly) {
  EXPECT_EQ(y_log_set_fatal_mask("Test", Y_LOG_LEVEL_CRITICAL), 0);
  EXPECT_EQ(y_log_set_fatal_mask("Test", Y_LOG_LEVEL_CRITICAL), Y_LOG_LEVEL_CRITICAL);
  // Critical is now fatal for Test alone; masks apply by exact domain name, so this call returns.
  y_log("Other", Y_LOG_LEVEL_CRITICAL, "survives");
  EXPECT_DEATH(y_critical("dies"), "Test-CRITICAL \\*\\*: dies");
  // Overwrites the entry for Test, so the critical message below no longer aborts.
  y_log_set_fatal_mask("Test", static_cast<YLogLevelFlags>(0));
  y_critical("survives too");
}
