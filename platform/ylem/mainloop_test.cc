// Tests of the main loop: each source kind, their order and removal.
#include "ylem/mainloop.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ylem/iochannel.h"

namespace {

// Each test runs on a private context pushed as the thread default.
class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = y_main_context_new();
    y_main_context_push_thread_default(context_);
  }
  void TearDown() override {
    y_main_context_pop_thread_default(context_);
    y_main_context_unref(context_);
  }
  // Iterates until done() or a bounded number of blocking iterations.
  template <typename F>
  void iterate_until(F done) {
    for (int i = 0; i < 1000 && !done(); ++i) y_main_context_iteration(context_, true);
    ASSERT_TRUE(done());
  }
  YMainContext *context_ = nullptr;
};

struct Recorder {
  std::vector<std::string> events;
};
struct Tagged {
  Recorder *recorder;
  const char *tag;
  int remaining;
};

bool record_once(ypointer data) {
  auto *t = static_cast<Tagged *>(data);
  t->recorder->events.push_back(t->tag);
  return --t->remaining > 0;
}

TEST_F(MainLoopTest, ReadySourcesDispatchLowestPriorityNumberFirst) {
  Recorder r;
  Tagged low{&r, "low", 1}, high{&r, "high", 1}, idle{&r, "idle", 1}, def{&r, "default", 1};
  y_idle_add_full(Y_PRIORITY_LOW, record_once, &low, nullptr);
  y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE, record_once, &idle, nullptr);
  y_idle_add_full(Y_PRIORITY_HIGH, record_once, &high, nullptr);
  y_idle_add_full(Y_PRIORITY_DEFAULT, record_once, &def, nullptr);
  while (y_main_context_iteration(context_, false)) {
  }
  EXPECT_EQ(r.events, (std::vector<std::string>{"high", "default", "idle", "low"}));
}

TEST_F(MainLoopTest, PriorityCanBeChangedAfterAdding) {
  Recorder r;
  Tagged a{&r, "a", 1}, b{&r, "b", 1};
  y_idle_add_full(Y_PRIORITY_DEFAULT, record_once, &a, nullptr);
  yuint id = y_idle_add_full(Y_PRIORITY_LOW, record_once, &b, nullptr);
  YSource *source = y_main_context_find_source_by_id(context_, id);
  ASSERT_NE(source, nullptr);
  y_source_set_priority(source, Y_PRIORITY_HIGH);
  EXPECT_EQ(y_source_get_priority(source), Y_PRIORITY_HIGH);
  while (y_main_context_iteration(context_, false)) {
  }
  EXPECT_EQ(r.events, (std::vector<std::string>{"b", "a"}));
}

void count_destroy(ypointer data) { ++*static_cast<int *>(data); }

struct Repeat {
  int calls = 0;
  int stop_after = 0;
};
bool repeat(ypointer data) {
  auto *rep = static_cast<Repeat *>(data);
  return ++rep->calls < rep->stop_after;
}

TEST_F(MainLoopTest, TimeoutRepeatsUntilFalse) {
  Repeat rep{0, 3};
  yuint id = y_timeout_add(5, repeat, &rep);
  EXPECT_NE(id, 0u);
  iterate_until([&] { return rep.calls == 3; });
  EXPECT_EQ(y_main_context_find_source_by_id(context_, id), nullptr);
  bool later = false;
  y_timeout_add(
      30,
      [](ypointer data) {
        *static_cast<bool *>(data) = true;
        return false;
      },
      &later);
  iterate_until([&] { return later; });
  EXPECT_EQ(rep.calls, 3);
}

TEST_F(MainLoopTest, RemovalCallsDestroyNotificationAndUnknownIdIsRefused) {
  int destroyed = 0;
  yuint id = y_timeout_add_seconds_full(
      Y_PRIORITY_DEFAULT, 100, [](ypointer) { return true; }, &destroyed, count_destroy);
  EXPECT_NE(y_main_context_find_source_by_id(context_, id), nullptr);
  EXPECT_TRUE(y_source_remove(id));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(y_main_context_find_source_by_id(context_, id), nullptr);
  EXPECT_FALSE(y_source_remove(id));
  EXPECT_EQ(destroyed, 1);
}

struct SelfRemove {
  yuint id = 0;
  int calls = 0;
  int destroyed = 0;
};

TEST_F(MainLoopTest, CallbackMayRemoveItsOwnSource) {
  SelfRemove s;
  s.id = y_idle_add_full(
      Y_PRIORITY_DEFAULT,
      [](ypointer data) {
        auto *self = static_cast<SelfRemove *>(data);
        ++self->calls;
        y_source_remove(self->id);
        return true;  // kept, but already removed
      },
      &s, [](ypointer data) { ++static_cast<SelfRemove *>(data)->destroyed; });
  EXPECT_TRUE(y_main_context_iteration(context_, false));
  EXPECT_FALSE(y_main_context_iteration(context_, false));
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.destroyed, 1);
}

TEST_F(MainLoopTest, PendingReportsReadinessWithoutDispatching) {
  EXPECT_FALSE(y_main_context_pending(context_));
  EXPECT_FALSE(y_main_context_iteration(context_, false));
  Recorder r;
  Tagged once{&r, "idle", 1};
  y_idle_add(record_once, &once);
  EXPECT_TRUE(y_main_context_pending(context_));
  EXPECT_TRUE(r.events.empty());
  EXPECT_TRUE(y_main_context_pending(context_));
  EXPECT_TRUE(y_main_context_iteration(context_, false));
  EXPECT_EQ(r.events.size(), 1u);
  EXPECT_FALSE(y_main_context_pending(context_));
}

TEST_F(MainLoopTest, IteratingFromInsideACallbackDispatchesNothing) {
  struct Nested {
    YMainContext *context;
    bool inner_dispatched = true;
    bool inner_pending = true;
  } nested{context_};
  y_idle_add(
      [](ypointer data) {
        auto *n = static_cast<Nested *>(data);
        n->inner_dispatched = y_main_context_iteration(n->context, false);
        n->inner_pending = y_main_context_pending(n->context);
        return false;
      },
      &nested);
  EXPECT_TRUE(y_main_context_iteration(context_, false));
  EXPECT_FALSE(nested.inner_dispatched);
  EXPECT_FALSE(nested.inner_pending);
}

TEST_F(MainLoopTest, LoopRunsUntilQuit) {
  YMainLoop *loop = y_main_loop_new(context_, false);
  EXPECT_FALSE(y_main_loop_is_running(loop));
  y_timeout_add(
      10,
      [](ypointer data) {
        auto *l = static_cast<YMainLoop *>(data);
        EXPECT_TRUE(y_main_loop_is_running(l));
        y_main_loop_quit(l);
        return false;
      },
      loop);
  y_main_loop_run(loop);
  EXPECT_FALSE(y_main_loop_is_running(loop));
  y_main_loop_unref(loop);
}

TEST_F(MainLoopTest, DroppingTheContextDestroysItsSources) {
  YMainContext *other = y_main_context_new();
  y_main_context_push_thread_default(other);
  int destroyed = 0;
  yuint id = y_idle_add_full(
      Y_PRIORITY_DEFAULT, [](ypointer) { return true; }, &destroyed, count_destroy);
  y_main_context_pop_thread_default(other);
  EXPECT_EQ(y_main_context_find_source_by_id(context_, id), nullptr);
  EXPECT_NE(y_main_context_find_source_by_id(other, id), nullptr);
  y_main_context_unref(other);
  EXPECT_EQ(destroyed, 1);
}

struct FdLog {
  std::vector<unsigned> conditions;
  std::string data;
};

bool read_fd(int fd, YIOCondition condition, ypointer data) {
  auto *log = static_cast<FdLog *>(data);
  log->conditions.push_back(condition);
  char buffer[64];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) log->data.append(buffer, n);
  return n > 0;
}

TEST_F(MainLoopTest, DescriptorWatchSeesDataThenHangUp) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FdLog log;
  y_unix_fd_add(fds[0], Y_IO_IN, read_fd, &log);
  EXPECT_FALSE(y_main_context_iteration(context_, false));
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  EXPECT_TRUE(y_main_context_iteration(context_, true));
  EXPECT_EQ(log.data, "abc");
  close(fds[1]);
  EXPECT_TRUE(y_main_context_iteration(context_, true));
  ASSERT_EQ(log.conditions.size(), 2u);
  EXPECT_TRUE(log.conditions[1] & Y_IO_HUP);
  EXPECT_FALSE(y_main_context_iteration(context_, false));  // removed on false
  close(fds[0]);
}

TEST_F(MainLoopTest, TwoWatchesOnOneDescriptor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int seen_in = 0, seen_out = 0;
  auto count = [](int, YIOCondition, ypointer data) {
    ++*static_cast<int *>(data);
    return false;
  };
  ASSERT_NE(y_unix_fd_add(fds[1], Y_IO_OUT, count, &seen_out), 0u);
  ASSERT_NE(y_unix_fd_add(fds[1], Y_IO_OUT, count, &seen_in), 0u);
  while (y_main_context_iteration(context_, false)) {
  }
  EXPECT_EQ(seen_out, 1);
  EXPECT_EQ(seen_in, 1);
  close(fds[0]);
  close(fds[1]);
}

struct ChildResult {
  YPid pid = 0;
  int status = -1;
  int calls = 0;
};

void on_child(YPid pid, int status, ypointer data) {
  auto *r = static_cast<ChildResult *>(data);
  r->pid = pid;
  r->status = status;
  ++r->calls;
}

YPid fork_child(int exit_code, int sleep_ms, int signal_to_self) {
  YPid pid = fork();
  if (pid == 0) {
    if (sleep_ms) usleep(sleep_ms * 1000);
    if (signal_to_self) {
      signal(signal_to_self, SIG_DFL);
      sigset_t all;
      sigemptyset(&all);
      sigprocmask(SIG_SETMASK, &all, nullptr);
      raise(signal_to_self);
    }
    _exit(exit_code);
  }
  return pid;
}

TEST_F(MainLoopTest, ChildWatchReportsRawStatusAndReapsOnlyItsChild) {
  ChildResult exited, killed;
  YPid a = fork_child(7, 0, 0);
  YPid b = fork_child(0, 0, SIGTERM);
  YPid unwatched = fork_child(3, 0, 0);
  y_child_watch_add_full(1, a, on_child, &exited, nullptr);
  y_child_watch_add(b, on_child, &killed);
  iterate_until([&] { return exited.calls && killed.calls; });
  while (y_main_context_iteration(context_, false)) {
  }
  EXPECT_EQ(exited.calls, 1);
  EXPECT_EQ(exited.pid, a);
  EXPECT_TRUE(WIFEXITED(exited.status));
  EXPECT_EQ(WEXITSTATUS(exited.status), 7);
  EXPECT_TRUE(WIFSIGNALED(killed.status));
  EXPECT_EQ(WTERMSIG(killed.status), SIGTERM);
  int status = 0;
  EXPECT_EQ(waitpid(a, &status, WNOHANG), -1);  // already reaped
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(waitpid(unwatched, &status, 0), unwatched);
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST_F(MainLoopTest, ChildWatchRefusesAProcessThatIsNotOurChild) {
  EXPECT_EQ(y_child_watch_add(getppid(), on_child, nullptr), 0u);
}

// What a test runner relies on: pipe data at a more urgent priority is
// handled before the exit of the child that wrote it.
TEST_F(MainLoopTest, PipeDataIsDispatchedBeforeChildExit) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  YPid pid = fork();
  if (pid == 0) {
    if (write(fds[1], "log", 3) != 3) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::vector<std::string> order;
  YIOChannel *channel = y_io_channel_unix_new(fds[0]);
  ASSERT_EQ(y_io_channel_set_flags(channel, Y_IO_FLAG_NONBLOCK, nullptr), Y_IO_STATUS_NORMAL);
  EXPECT_EQ(y_io_channel_set_encoding(channel, nullptr, nullptr), Y_IO_STATUS_NORMAL);
  y_io_channel_set_buffered(channel, false);
  // Let both events become ready before the first iteration.
  siginfo_t info{};
  EXPECT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);
  struct State {
    std::vector<std::string> *order;
    bool eof = false;
  } state{&order};
  y_io_add_watch_full(
      channel, -1, Y_IO_IN | Y_IO_ERR | Y_IO_HUP,
      [](YIOChannel *ch, YIOCondition, ypointer data) {
        auto *s = static_cast<State *>(data);
        char buffer[16];
        size_t n = 0;
        YIOStatus st = y_io_channel_read_chars(ch, buffer, sizeof buffer, &n, nullptr);
        if (n) s->order->push_back(std::string(buffer, n));
        if (st == Y_IO_STATUS_EOF) s->eof = true;
        return !s->eof;
      },
      &state, nullptr);
  y_io_channel_unref(channel);
  ChildResult child;
  y_child_watch_add_full(1, pid, on_child, &child, nullptr);
  iterate_until([&] { return child.calls && state.eof; });
  ASSERT_FALSE(order.empty());
  EXPECT_EQ(order.front(), "log");
  close(fds[0]);
}

TEST_F(MainLoopTest, SignalArrivesThroughTheLoopAndIsReleasedAfter) {
  int hits = 0;
  yuint id = y_unix_signal_add(
      SIGUSR1,
      [](ypointer data) {
        ++*static_cast<int *>(data);
        return true;
      },
      &hits);
  ASSERT_NE(id, 0u);
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_TRUE(sigismember(&mask, SIGUSR1));
  kill(getpid(), SIGUSR1);
  iterate_until([&] { return hits == 1; });
  kill(getpid(), SIGUSR1);
  iterate_until([&] { return hits == 2; });
  y_source_remove(id);
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGUSR1));
}

TEST_F(MainLoopTest, ChannelReadReportsAgainDataAndEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  YIOChannel *channel = y_io_channel_unix_new(fds[0]);
  y_io_channel_set_close_on_unref(channel, true);
  ASSERT_EQ(y_io_channel_set_flags(channel, Y_IO_FLAG_NONBLOCK, nullptr), Y_IO_STATUS_NORMAL);
  EXPECT_TRUE(y_io_channel_get_flags(channel) & Y_IO_FLAG_NONBLOCK);
  EXPECT_TRUE(y_io_channel_get_flags(channel) & Y_IO_FLAG_IS_READABLE);
  char buffer[8];
  size_t n = 99;
  EXPECT_EQ(y_io_channel_read_chars(channel, buffer, sizeof buffer, &n, nullptr),
            Y_IO_STATUS_AGAIN);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(write(fds[1], "xy", 2), 2);
  EXPECT_EQ(y_io_channel_read_chars(channel, buffer, sizeof buffer, &n, nullptr),
            Y_IO_STATUS_NORMAL);
  EXPECT_EQ(std::string(buffer, n), "xy");
  close(fds[1]);
  EXPECT_EQ(y_io_channel_read_chars(channel, buffer, sizeof buffer, &n, nullptr), Y_IO_STATUS_EOF);
  YErrorHolder error;
  EXPECT_EQ(y_io_channel_set_encoding(channel, "UTF-8", error.out()), Y_IO_STATUS_ERROR);
  EXPECT_TRUE(error);
  y_io_channel_unref(channel);
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);  // closed with the channel
}

}  // namespace
