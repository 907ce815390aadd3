// Tests of the main loop: each source kind, their order and removal.
#include "ylem/mainloop.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Each test runs on a private context pushed as the thread default.
class MainLoopTest : public ::testing::Test {
 protected:
  // The add functions take no context argument; they use the thread default, so the push is what
  // sends a test's sources to context_.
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
    // The bound limits the number of iterations, not the time: a blocking iteration waits for an
    // event, so some source must still be able to fire.
    for (int i = 0; i < 1000 && !done(); ++i) y_main_context_iteration(context_, true);
    // A failed assertion returns from this helper only, and the test body goes on. done() is
    // evaluated once more here, so it should have no side effects.
    ASSERT_TRUE(done());
  }
  YMainContext *context_ = nullptr;
};

struct Recorder {
  std::vector<std::string> events;
};
// Callback data for record_once. remaining is the number of runs left before the callback asks to
// be removed.
struct Tagged {
  Recorder *recorder;
  const char *tag;
  int remaining;
};

// With remaining at 1 the count drops to 0 and the source goes after one run; with 100 it is kept
// for 99 runs and removed on the last.
bool record_once(ypointer data) {
  auto *t = static_cast<Tagged *>(data);
  t->recorder->events.push_back(t->tag);
  return --t->remaining > 0;
}

// The sources are added as low, idle, high, default, so neither the order of adding nor its
// reverse gives the expected result.
TEST_F(MainLoopTest, ReadySourcesDispatchLowestPriorityNumberFirst) {
  Recorder r;
  Tagged low{&r, "low", 1}, high{&r, "high", 1}, idle{&r, "idle", 1}, def{&r, "default", 1};
  y_idle_add_full(Y_PRIORITY_LOW, record_once, &low, nullptr);
  y_idle_add_full(Y_PRIORITY_DEFAULT_IDLE, record_once, &idle, nullptr);
  y_idle_add_full(Y_PRIORITY_HIGH, record_once, &high, nullptr);
  y_idle_add_full(Y_PRIORITY_DEFAULT, record_once, &def, nullptr);
  // A non-blocking iteration returns false once nothing was dispatched. The loop ends because each
  // of these sources removes itself after one run.
  while (y_main_context_iteration(context_, false)) {
  }
  EXPECT_EQ(r.events, (std::vector<std::string>{"high", "default", "idle", "low"}));
}

// Sources ready together: by priority, then timeouts by deadline, then in
// the order they were added.
TEST_F(MainLoopTest, SourcesReadyTogetherRunByPriorityDeadlineAndOrderOfAdding) {
  struct Case {
    const char *name;
    // A plain function pointer, so the lambdas below capture nothing and get their tags as an
    // argument.
    void (*add)(Tagged *tags);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"timeouts due together",
       [](Tagged *t) {
         // Deadlines of 20, 30 and 10 ms for a, b and c give c, a, b.
         y_timeout_add(20, record_once, &t[0]);
         y_timeout_add(30, record_once, &t[1]);
         y_timeout_add(10, record_once, &t[2]);
       },
       {"c", "a", "b"}},
      {"idles of one priority",
       [](Tagged *t) {
         for (int i = 0; i < 4; ++i) y_idle_add(record_once, &t[i]);
       },
       {"a", "b", "c", "d"}},
      {"priority before deadline",
       [](Tagged *t) {
         // By deadline alone a (10 ms) would precede c (30 ms), but a has low priority and c the
         // default, so a comes last. The urgent idle b leads although it has no deadline.
         y_timeout_add_full(Y_PRIORITY_LOW, 10, record_once, &t[0], nullptr);
         y_idle_add_full(Y_PRIORITY_HIGH, record_once, &t[1], nullptr);
         y_timeout_add(30, record_once, &t[2]);
       },
       {"b", "c", "a"}},
  };
  for (const Case &c : cases) {
    // The cases share context_, so each has to drain its sources before its recorder and tags go
    // out of scope.
    Recorder r;
    Tagged tags[4] = {{&r, "a", 1}, {&r, "b", 1}, {&r, "c", 1}, {&r, "d", 1}};
    c.add(tags);
    usleep(50 * 1000);  // every timeout is due before the first iteration
    while (y_main_context_iteration(context_, false)) {
    }
    EXPECT_EQ(r.events, c.expected) << c.name;
  }
}

TEST_F(MainLoopTest, PriorityCanBeChangedAfterAdding) {
  Recorder r;
  Tagged a{&r, "a", 1}, b{&r, "b", 1};
  y_idle_add_full(Y_PRIORITY_DEFAULT, record_once, &a, nullptr);
  yuint id = y_idle_add_full(Y_PRIORITY_LOW, record_once, &b, nullptr);
  YSource *source = y_main_context_find_source_by_id(context_, id);
  ASSERT_NE(source, nullptr);
  // Before this call b would run after a, both by priority and by order of adding; the expected b,
  // a can only come from the change.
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
  // With stop_after at 3 the first two calls return true and the third returns false.
  return ++rep->calls < rep->stop_after;
}

TEST_F(MainLoopTest, TimeoutRepeatsUntilFalse) {
  Repeat rep{0, 3};
  yuint id = y_timeout_add(5, repeat, &rep);
  EXPECT_NE(id, 0u);
  iterate_until([&] { return rep.calls == 3; });
  // Returning false removes the source itself, so its id no longer resolves.
  EXPECT_EQ(y_main_context_find_source_by_id(context_, id), nullptr);
  bool later = false;
  // At 5 ms a timer still armed would have time for several more runs before this one fires at 30
  // ms, and rep.calls would show them.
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
  // An interval of 100 seconds never elapses during the test, so the notification can only come
  // from the removal.
  yuint id = y_timeout_add_seconds_full(
      Y_PRIORITY_DEFAULT, 100, [](ypointer) { return true; }, &destroyed, count_destroy);
  EXPECT_NE(y_main_context_find_source_by_id(context_, id), nullptr);
  EXPECT_TRUE(y_source_remove(id));
  // The notification has already run when y_source_remove returns; no iteration is needed.
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(y_main_context_find_source_by_id(context_, id), nullptr);
  // The id is spent: a second removal reports false and must not notify again.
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
  // The id is stored after the add returns but still in time, since the callback does not run
  // before an iteration.
  s.id = y_idle_add_full(
      Y_PRIORITY_DEFAULT,
      [](ypointer data) {
        auto *self = static_cast<SelfRemove *>(data);
        ++self->calls;
        // Destroys the source while its callback is on the stack. The dispatch guard keeps the
        // record alive until on_idle has finished with it.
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
  // Asked a second time to show that the query does not use up the readiness.
  EXPECT_TRUE(y_main_context_pending(context_));
  EXPECT_TRUE(y_main_context_iteration(context_, false));
  EXPECT_EQ(r.events.size(), 1u);
  EXPECT_FALSE(y_main_context_pending(context_));
}

// A modal wait inside a callback: the nested loop runs the context's other
// sources (not the one whose callback waits) until its own quit.
TEST_F(MainLoopTest, LoopRunFromACallbackNestsUntilItsOwnQuit) {
  struct Nest {
    YMainContext *context;
    Recorder recorder;
    int outer_calls = 0;
  } nest{context_, {}, 0};
  y_idle_add(
      [](ypointer data) {
        auto *n = static_cast<Nest *>(data);
        // The waiting source is an idle one that would still be ready, so a count above 1 would
        // show that the nested loop entered it again.
        ++n->outer_calls;
        YMainLoop *inner = y_main_loop_new(n->context, false);
        // Ends the inner loop after 5 ms. Until then the low-priority idle source has its chance
        // to run, which puts "other" between "wait" and "back".
        y_timeout_add(
            5,
            [](ypointer loop) {
              y_main_loop_quit(static_cast<YMainLoop *>(loop));
              return false;
            },
            inner);
        n->recorder.events.push_back("wait");
        y_main_loop_run(inner);
        n->recorder.events.push_back("back");
        y_main_loop_unref(inner);
        return false;
      },
      &nest);
  Tagged other{&nest.recorder, "other", 1};
  y_idle_add_full(Y_PRIORITY_LOW, record_once, &other, nullptr);
  // One outer iteration covers the whole nested run, because it returns only after the callback
  // does.
  EXPECT_TRUE(y_main_context_iteration(context_, false));
  EXPECT_EQ(nest.outer_calls, 1);
  EXPECT_EQ(nest.recorder.events, (std::vector<std::string>{"wait", "other", "back"}));
  // Nothing is left: the inner loop already ran and removed "other", and the outer callback
  // returned false.
  EXPECT_FALSE(y_main_context_iteration(context_, false));
}

TEST_F(MainLoopTest, QuittingTheOuterLoopFromANestedOneEndsBoth) {
  struct Loops {
    YMainLoop *outer, *inner;
    bool inner_returned = false;
  } loops{y_main_loop_new(context_, false), y_main_loop_new(context_, false), false};
  y_idle_add(
      [](ypointer data) {
        auto *l = static_cast<Loops *>(data);
        y_main_loop_run(l->inner);
        l->inner_returned = true;
        return false;
      },
      &loops);
  y_timeout_add(
      5,
      [](ypointer data) {
        auto *l = static_cast<Loops *>(data);
        // The outer loop is told to quit while its callback is still inside the inner run. It can
        // return only once the inner loop has ended and that callback has come back.
        y_main_loop_quit(l->outer);
        y_main_loop_quit(l->inner);
        return false;
      },
      &loops);
  y_main_loop_run(loops.outer);
  EXPECT_TRUE(loops.inner_returned);
  EXPECT_FALSE(y_main_loop_is_running(loops.outer));
  y_main_loop_unref(loops.inner);
  y_main_loop_unref(loops.outer);
}

TEST_F(MainLoopTest, LoopRunsUntilQuit) {
  YMainLoop *loop = y_main_loop_new(context_, false);
  EXPECT_FALSE(y_main_loop_is_running(loop));
  y_timeout_add(
      10,
      [](ypointer data) {
        auto *l = static_cast<YMainLoop *>(data);
        // Checked from inside a callback, the one place where this single-threaded test can see
        // the loop running.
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
  // Popped before the lookups to show that the source belongs to the context that was the default
  // when it was added.
  y_main_context_pop_thread_default(other);
  EXPECT_EQ(y_main_context_find_source_by_id(context_, id), nullptr);
  EXPECT_NE(y_main_context_find_source_by_id(other, id), nullptr);
  // The source was never dispatched, so its one notification comes from dropping the last
  // reference to the context.
  y_main_context_unref(other);
  EXPECT_EQ(destroyed, 1);
}

struct FdLog {
  std::vector<unsigned> conditions;
  std::string data;
};

// read gives 0 once the write end is closed and the pipe is empty. That returns false, which
// removes the watch at end of file.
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
  // The pipe is still empty, so the watch must not be dispatched; a call here would block in read.
  EXPECT_FALSE(y_main_context_iteration(context_, false));
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  EXPECT_TRUE(y_main_context_iteration(context_, true));
  EXPECT_EQ(log.data, "abc");
  // Closing the sole write end raises a hang-up, which reaches the callback although only Y_IO_IN
  // was requested.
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
  // The second watch on the same descriptor takes the -EEXIST path in y_unix_fd_add_full and is
  // served through a duplicate. An empty pipe is writable at once, so both are ready without any
  // further setup.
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
  // Starts at -1 so that a status of 0 can be told from a callback that never ran.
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
      // The child inherits the parent's signal mask and handlers. Without the default action and
      // an empty mask, raise could return and the child would exit with exit_code instead of dying
      // from the signal.
      signal(signal_to_self, SIG_DFL);
      sigset_t all;
      sigemptyset(&all);
      sigprocmask(SIG_SETMASK, &all, nullptr);
      raise(signal_to_self);
    }
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be flushed a second time.
    _exit(exit_code);
  }
  return pid;
}

TEST_F(MainLoopTest, ChildWatchReportsRawStatusAndReapsOnlyItsChild) {
  ChildResult exited, killed;
  YPid a = fork_child(7, 0, 0);
  YPid b = fork_child(0, 0, SIGTERM);
  // Exits without a watch, to show that the loop waits for particular pids and does not collect
  // every child.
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
  // The loop has reaped this child, so waiting for it again fails with ECHILD.
  EXPECT_EQ(waitpid(a, &status, WNOHANG), -1);  // already reaped
  EXPECT_EQ(errno, ECHILD);
  // Succeeds only if the loop left this child alone.
  EXPECT_EQ(waitpid(unwatched, &status, 0), unwatched);
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

TEST_F(MainLoopTest, ChildWatchRefusesAProcessThatIsNotOurChild) {
  // The parent process exists but is not a child, so the waitid check fails and no source is made.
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
  // The parent's copy of the write end must go, or the pipe would never reach end of file after
  // the child exits.
  close(fds[1]);
  std::vector<std::string> order;
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  // Let both events become ready before the first iteration.
  siginfo_t info{};
  // Blocks until the child has exited, but WNOWAIT leaves it to be reaped by the watch added
  // below.
  EXPECT_EQ(waitid(P_PID, pid, &info, WEXITED | WNOWAIT), 0);
  struct State {
    std::vector<std::string> *order;
    bool eof = false;
  } state{&order};
  y_unix_fd_add_full(
      -1, fds[0], static_cast<YIOCondition>(Y_IO_IN | Y_IO_ERR | Y_IO_HUP),
      [](int fd, YIOCondition, ypointer data) {
        auto *s = static_cast<State *>(data);
        char buffer[16];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) s->order->push_back(std::string(buffer, static_cast<size_t>(n)));
        // Only a read of 0 ends the watch. A failed read, such as EAGAIN on this non-blocking
        // descriptor, keeps it.
        if (n == 0) s->eof = true;
        return !s->eof;
      },
      &state, nullptr);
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
  // Adding the source blocked the signal; otherwise the kill below would take the default action
  // and end the test process.
  EXPECT_TRUE(sigismember(&mask, SIGUSR1));
  kill(getpid(), SIGUSR1);
  iterate_until([&] { return hits == 1; });
  // Sent only after the first was handled, because a standard signal that is already pending is
  // not queued twice.
  kill(getpid(), SIGUSR1);
  iterate_until([&] { return hits == 2; });
  y_source_remove(id);
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  // With its last source gone the signal is unblocked again, provided that it was not blocked when
  // the test began.
  EXPECT_FALSE(sigismember(&mask, SIGUSR1));
}

TEST_F(MainLoopTest, SourcesThatStayReadyTakeTurns) {
  Recorder r;
  Tagged a{&r, "a", 100}, b{&r, "b", 100};
  yuint ids[] = {y_idle_add(record_once, &a), y_idle_add(record_once, &b)};
  // Both sources stay ready, as 100 runs are far from used up. One dispatch per iteration, four in
  // all, gives a, b, a, b.
  for (int i = 0; i < 4; ++i) y_main_context_iteration(context_, false);
  EXPECT_EQ(r.events, (std::vector<std::string>{"a", "b", "a", "b"}));
  // They still have runs left, so they are removed while a and b exist.
  for (yuint id : ids) y_source_remove(id);
}

// A descriptor found readable but drained by a more urgent callback before
// its turn is not reported readable: its read would block.
TEST_F(MainLoopTest, DescriptorDrainedBeforeItsTurnIsNotDispatched) {
  int urgent[2], later[2];
  // Non-blocking, so that the fault shows as a failed read, not a hang.
  ASSERT_EQ(pipe2(urgent, O_NONBLOCK), 0);
  ASSERT_EQ(pipe2(later, O_NONBLOCK), 0);
  struct Drain {
    int urgent_fd, later_fd;
    int later_calls = 0;
  } drain{urgent[0], later[0], 0};
  y_unix_fd_add_full(
      Y_PRIORITY_HIGH, urgent[0], Y_IO_IN,
      [](int fd, YIOCondition, ypointer data) {
        char buffer[8];
        EXPECT_EQ(read(fd, buffer, sizeof buffer), 1);
        // Takes the single byte from the other pipe, which was readable when this iteration began.
        EXPECT_EQ(read(static_cast<Drain *>(data)->later_fd, buffer, sizeof buffer), 1);
        return true;
      },
      &drain, nullptr);
  y_unix_fd_add(
      later[0], Y_IO_IN,
      [](int, YIOCondition, ypointer data) {
        ++static_cast<Drain *>(data)->later_calls;
        return true;
      },
      &drain);
  // Both pipes hold a byte before the first iteration, so both watches are ready together.
  ASSERT_EQ(write(later[1], "l", 1), 1);
  ASSERT_EQ(write(urgent[1], "u", 1), 1);
  EXPECT_TRUE(y_main_context_iteration(context_, false));
  // Both pipes are now empty, so although both callbacks asked to stay there is nothing to
  // dispatch.
  EXPECT_FALSE(y_main_context_iteration(context_, false));
  EXPECT_EQ(drain.later_calls, 0);
  for (int fd : {urgent[0], urgent[1], later[0], later[1]}) close(fd);
}

TEST_F(MainLoopTest, SourceRemovedByAnotherCallbackNeverRuns) {
  struct Pair {
    yuint victim = 0;
    int victim_calls = 0;
    int victim_notified = 0;
  } pair;
  y_idle_add_full(
      Y_PRIORITY_HIGH,
      [](ypointer data) {
        auto *p = static_cast<Pair *>(data);
        // The id is filled in after this source is added but before the first iteration, so it is
        // valid here.
        EXPECT_TRUE(y_source_remove(p->victim));
        return false;
      },
      &pair, nullptr);
  pair.victim = y_timeout_add_full(
      Y_PRIORITY_DEFAULT, 1,
      [](ypointer data) {
        ++static_cast<Pair *>(data)->victim_calls;
        return true;
      },
      &pair, [](ypointer data) { ++static_cast<Pair *>(data)->victim_notified; });
  // 5 ms is well past the victim's 1 ms deadline, so the victim is due when the urgent callback
  // removes it.
  usleep(5000);  // both ready in the first iteration
  while (y_main_context_iteration(context_, false)) {
  }
  // Being due does not count once a source is removed: the callback stays at 0 while the
  // notification still runs once.
  EXPECT_EQ(pair.victim_calls, 0);
  EXPECT_EQ(pair.victim_notified, 1);
}

TEST_F(MainLoopTest, DestroyNotificationRunsOnceHoweverTheSourceGoes) {
  struct Way {
    const char *name;
    bool keep;  // what the callback returns
    bool remove_by_id;
    // The notification count after one iteration and any removal by id. It is 0 where the source
    // is still attached and goes with its context.
    int notified_before_free;
  };
  const Way ways[] = {
      {"returned remove", false, false, 1},
      {"removed by id", true, true, 1},
      {"context freed", true, false, 0},
  };
  for (const Way &way : ways) {
    YMainContext *context = y_main_context_new();
    y_main_context_push_thread_default(context);
    struct Count {
      bool keep;
      int calls = 0, notified = 0;
    } count{way.keep, 0, 0};
    yuint id = y_idle_add_full(
        Y_PRIORITY_DEFAULT,
        [](ypointer data) {
          auto *c = static_cast<Count *>(data);
          ++c->calls;
          return c->keep;
        },
        &count, [](ypointer data) { ++static_cast<Count *>(data)->notified; });
    y_main_context_pop_thread_default(context);
    EXPECT_TRUE(y_main_context_iteration(context, false)) << way.name;
    if (way.remove_by_id) {
      // Works although the context is no longer the thread default, because the source is found by
      // its id.
      EXPECT_TRUE(y_source_remove(id)) << way.name;
    }
    EXPECT_EQ(count.notified, way.notified_before_free) << way.name;
    y_main_context_unref(context);
    EXPECT_EQ(count.calls, 1) << way.name;
    // Read after the context is gone: the first two ways must not notify again, and the third
    // notifies only now.
    EXPECT_EQ(count.notified, 1) << way.name;
  }
}

TEST_F(MainLoopTest, SignalRaisedBeforeTheLoopRunsReachesEverySourceOfIt) {
  struct Hits {
    YMainLoop *loop;
    int first = 0, second = 0;
  } hits{y_main_loop_new(context_, false), 0, 0};
  yuint first = y_unix_signal_add(
      SIGUSR2,
      [](ypointer data) {
        ++static_cast<Hits *>(data)->first;
        return true;
      },
      &hits);
  yuint second = y_unix_signal_add(
      SIGUSR2,
      [](ypointer data) {
        auto *h = static_cast<Hits *>(data);
        ++h->second;
        y_main_loop_quit(h->loop);
        return true;
      },
      &hits);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  raise(SIGUSR2);  // blocked: it waits for the loop
  // Limits the wait to 5 seconds, so a missing signal ends as a failure and not as a hang.
  yuint guard = y_timeout_add(
      5000,
      [](ypointer loop) {
        ADD_FAILURE() << "the signal did not arrive";
        y_main_loop_quit(static_cast<YMainLoop *>(loop));
        return false;
      },
      hits.loop);
  y_main_loop_run(hits.loop);
  EXPECT_EQ(hits.first, 1);
  EXPECT_EQ(hits.second, 1);
  y_source_remove(guard);
  y_source_remove(first);
  y_source_remove(second);
  y_main_loop_unref(hits.loop);
}

// The low byte of 256 is 0, so cutting the result to 8 bits would turn it into a removal.
// Conversion to bool, as in settle's keep parameter, gives true.
yboolean keep_with_256(ypointer data) {
  ++*static_cast<int *>(data);
  return 256;  // not 1, yet not Y_SOURCE_REMOVE
}

TEST_F(MainLoopTest, AnyNonZeroYbooleanKeepsTheSource) {
  int calls = 0;
  yuint id = y_idle_add(keep_with_256, &calls);
  // The source must survive each of the three runs for the count to reach 3.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(y_main_context_iteration(context_, false));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(y_source_remove(id));
}

TEST_F(MainLoopTest, InvokeRunsAtOnceOnTheThreadDefaultContextAndLaterOnAnother) {
  int calls = 0;
  // Returns true on the first call and false on the second, so being invoked until it declines
  // gives 2.
  auto count_to_two = [](ypointer data) -> yboolean { return ++*static_cast<int *>(data) < 2; };
  y_main_context_invoke(context_, count_to_two, &calls);
  // Both calls happened inside the invoke, with no iteration of context_.
  EXPECT_EQ(calls, 2);
  YMainContext *other = y_main_context_new();
  calls = 0;
  y_main_context_invoke(other, count_to_two, &calls);
  EXPECT_EQ(calls, 0);
  // The callback is waiting in the other context, so iterating this one finds nothing to run.
  EXPECT_FALSE(y_main_context_iteration(context_, false));
  while (y_main_context_iteration(other, false)) {
  }
  EXPECT_EQ(calls, 2);
  y_main_context_unref(other);
}

}  // namespace
