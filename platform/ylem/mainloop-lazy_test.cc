// The default context loads libsystemd only when it is iterated or a source
// needs the event loop; idle callbacks added before wait for it. Each case
// runs in a process of its own (ctest runs one case per process), so the
// default context is new in each.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "ylem/mainloop.h"

namespace {

bool libsystemd_loaded() {
  void *handle = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

struct Calls {
  int runs = 0;
  int notified = 0;
};

bool count_run(void *data) {
  static_cast<Calls *>(data)->runs++;
  return false;
}

void count_notify(void *data) { static_cast<Calls *>(data)->notified++; }

TEST(MainLoopLazy, IdleBeforeTheFirstIterationRunsWhenTheLoopDoes) {
  ASSERT_FALSE(libsystemd_loaded()) << "the test program must not link libsystemd";
  Calls calls;
  yuint id = y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE, count_run, &calls, count_notify);
  EXPECT_NE(id, 0u);
  EXPECT_FALSE(libsystemd_loaded());
  EXPECT_EQ(calls.runs, 0);

  for (int i = 0; i < 10 && calls.runs == 0; i++) y_main_context_iteration(nullptr, false);
  EXPECT_TRUE(libsystemd_loaded());
  EXPECT_EQ(calls.runs, 1);
  EXPECT_EQ(calls.notified, 1);
}

TEST(MainLoopLazy, IdleRemovedBeforeTheLoopExistsIsNotifiedAndNeverRuns) {
  Calls calls;
  yuint id = y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE, count_run, &calls, count_notify);
  EXPECT_TRUE(y_source_remove(id));
  EXPECT_EQ(calls.notified, 1);

  for (int i = 0; i < 3; i++) y_main_context_iteration(nullptr, false);
  EXPECT_EQ(calls.runs, 0);
  EXPECT_EQ(calls.notified, 1);
}

TEST(MainLoopLazy, IdleKeepsItsPriorityAgainstLaterSources) {
  struct Order {
    std::string seen;
  } order;
  auto first = [](void *data) -> bool {
    static_cast<Order *>(data)->seen += "high ";
    return false;
  };
  auto second = [](void *data) -> bool {
    static_cast<Order *>(data)->seen += "low ";
    return false;
  };
  // The low one waits for the loop; the high one comes after the loop exists.
  y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE + 10, second, &order, nullptr);
  EXPECT_FALSE(libsystemd_loaded());
  y_main_context_pending(nullptr);
  EXPECT_TRUE(libsystemd_loaded());
  y_idle_add_full(Y_PRIORITY_DEFAULT, first, &order, nullptr);
  for (int i = 0; i < 10 && order.seen.size() < 9; i++) y_main_context_iteration(nullptr, false);
  EXPECT_EQ(order.seen, "high low ");
}

}  // namespace
