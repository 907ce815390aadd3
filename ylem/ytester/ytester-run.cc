// One run of the test runner: programs started in turn with a pipe for
// their test log, restarted behind a case they died in.
#include "ytester-run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ylem.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "ylem/fd.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/output.h"
#include "ylem/ptr.h"
#include "ylem/spawn.h"
#include "ylem/strfuncs.h"
#include "ylem/testlog.h"
#include "ylem/timer.h"
#include "ytester-report.h"

namespace ytester {
namespace {

// Truncates towards zero; a value out of range (or not a number) from a
// hostile log is clamped rather than converted with undefined results.
template <typename Int>
Int truncate_to(long double value) {
  // Not-a-number fails both comparisons below and would reach the cast, so it is caught first. As
  // an exit status it becomes INT_MIN, which counts as failed; as a fork count it becomes 0.
  if (std::isnan(value)) return std::numeric_limits<Int>::min();
  if (value <= static_cast<long double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  if (value >= static_cast<long double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  // Only values strictly between the limits get here. For unsigned, 2.9 gives 2, while -5 has
  // already become 0 and 1e30 the largest unsigned value.
  return static_cast<Int>(value);
}

// The decoder guarantees whole records, but a hostile child may send a
// known kind with too few fields; such a message is reported, not trusted.
bool message_is_complete(const YTestLogMsg *msg) {
  // The minimums mirror what test_log_msg indexes without checking: a stop message reads nums[0]
  // to nums[2], so it needs 3. A case there that reads another field needs its minimum raised
  // here. Kinds not listed need nothing and pass.
  yuint strings = 0, nums = 0;
  switch (msg->log_type) {
    case Y_TEST_LOG_ERROR:
    case Y_TEST_LOG_LIST_CASE:
    case Y_TEST_LOG_SKIP_CASE:
    case Y_TEST_LOG_START_CASE:
    case Y_TEST_LOG_MESSAGE: strings = 1; break;
    case Y_TEST_LOG_START_BINARY: strings = 2; break;
    case Y_TEST_LOG_STOP_CASE: nums = 3; break;
    case Y_TEST_LOG_MIN_RESULT:
    case Y_TEST_LOG_MAX_RESULT: strings = 1, nums = 1; break;
    default: break;
  }
  return msg->n_strings >= strings && msg->n_nums >= nums;
}

// Handed to the spawn call as its child setup function. The pipe is opened close-on-exec, so
// without this the program would lose the descriptor named in its --YTestLogFD argument. The read
// end keeps its flag and does not leak into the program.
void unset_cloexec_fdp(void *fdp_data) {
  int *fdp = static_cast<int *>(fdp_data);
  int r;
  do r = fcntl(*fdp, F_SETFD, 0);
  while (r < 0 && errno == EINTR);
}

using TestLogBufferPtr = YPtr<YTestLogBuffer, y_test_log_buffer_free>;
using TimerPtr = YPtr<YTimer, y_timer_destroy>;

// Holds the state of a whole run. The main loop callbacks feed log records through handle_message
// into the report and the counters; launch_test_binary waits on the two subtest flags, and
// launch_test reads testcase_open and testcase_count to decide whether and where to restart.
class Runner {
 public:
  explicit Runner(const Settings &s) : settings(s) {}
  int run(const std::vector<const char *> &programs);

 private:
  // Report text waits in memory until the runner is about to block, to log
  // or to end, so a run costs a write per wake-up rather than one per line;
  // whatever has been handled is on disk before the runner waits again.
  void report_flush();
  void report_flush_if_large() {
    if (!report.flush_if_large()) report_lost();
  }
  [[noreturn]] void report_lost();
  [[noreturn]] void terminate();

  void testcase_close(long double duration, int exit_status, unsigned n_forks);
  void test_log_msg(const YTestLogMsg *msg);
  void handle_message(const YTestLogMsg *msg);
  void start_case(const char *path);

  bool launch_test_binary(const char *binary, unsigned skip_tests);
  void launch_test(const char *binary);
  std::vector<std::string> child_arguments(const char *binary, int log_fd,
                                           unsigned skip_tests) const;

  static bool child_report_cb(int fd, YIOCondition condition, void *data);
  static void child_watch_cb(YPid pid, int status, void *data);
  static void flush_then_log(const char *domain, YLogLevelFlags level, const char *message,
                             void *data);

  // Held by reference, so the settings must outlive the runner.
  const Settings &settings;
  Report report;
  Fd report_fd;
  // Spaces before the next report line: 2 for a testbinary element, 4 for its contents, 6 inside a
  // test case. Each increase needs its matching decrease, as the value is unsigned.
  unsigned log_indent = 0;
  // Either 0 or 1: start_case refuses to open a second case and testcase_close refuses to close
  // one that is not open.
  int testcase_open = 0;
  // Cases started by the current program, summed over its restarts; it doubles as the number of
  // cases the next start must skip.
  unsigned testcase_count = 0;
  unsigned testcase_fail_count = 0;
  std::string last_seed;
  bool have_last_seed = false;
  // Exit and end of log arrive as separate events in either order, so each has its own flag.
  bool subtest_running = false;
  bool subtest_io_pending = false;
  int subtest_exitstatus = 0;
  // Exists only while launch_test_binary runs; the pipe callback relies on it.
  TestLogBufferPtr tlb;
};

void Runner::report_flush() {
  if (!report.flush()) report_lost();
}

// The report is the run's record: once part of it is lost the run ends,
// rather than going on to produce results nobody will see.
void Runner::report_lost() {
  // Printed directly rather than logged: flush_then_log would find the same failed report and come
  // back here.
  y_printerr(_("Failed to write log file '%s': %s\n"), settings.output_filename,
             y_strerror(report.error()));
  exit(y_exit_status_checked(1));
}

void Runner::terminate() {
  report_flush();
  // The signal ends the process without running destructors, hence the flush before it. The abort
  // is reached only if SIGTERM is blocked, ignored or handled.
  kill(getpid(), SIGTERM);
  abort();
}

// Everything logged may end the process (errors always, warnings under
// --y-fatal-warnings), so the report is brought up to date first.
void Runner::flush_then_log(const char *domain, YLogLevelFlags level, const char *message,
                            void *data) {
  auto *runner = static_cast<Runner *>(data);
  // Calls the report's own flush, since report_flush would exit on a failed write and the message
  // would go unseen. The result is acted on only after the message is out.
  bool written = runner->report.flush();
  y_log_default_handler(domain, level, message, nullptr);
  if (!written) runner->report_lost();
}

void Runner::testcase_close(long double duration, int exit_status, unsigned n_forks) {
  // A stop message with no open case is turned away here, before it can lower log_indent below its
  // level.
  y_return_if_fail(testcase_open > 0);
  report.indent(log_indent).raw("<duration>").seconds(duration).raw("</duration>\n");
  report.indent(log_indent)
      .raw("<status exit-status=\"")
      .integer(exit_status)
      .raw("\" n-forks=\"")
      .integer(static_cast<int>(n_forks))
      .raw(exit_status ? "\" result=\"failed\"/>\n" : "\" result=\"success\"/>\n");
  log_indent -= 2;
  report.indent(log_indent).raw("</testcase>\n");
  testcase_open--;
  if (settings.verbose) y_print("%s\n", exit_status ? "FAIL" : "OK");
  if (exit_status && have_last_seed) y_print("YTester: last random seed: %s\n", last_seed.c_str());
  if (exit_status) testcase_fail_count += 1;
  // Comes last, so that the closed element is in the report and the verdict on the console before
  // the process ends.
  if (settings.mode_fatal && exit_status) terminate();
}

void Runner::start_case(const char *path) {
  // Must count each case as it starts, not as it ends: a program that dies in its third case is
  // started again with a skip count of 3, which includes the fatal one.
  testcase_count++;
  if (settings.verbose) {
    std::string left = std::string(path) + ":";
    // A path of 4 characters plus the colon is padded from 5 to 68, and %70s puts two spaces in
    // front. No newline follows, because testcase_close ends the line with OK or FAIL.
    if (left.size() < 68) left.append(68 - left.size(), ' ');
    y_print("%70s ", left.c_str());
  }
  y_return_if_fail(testcase_open == 0);
  testcase_open++;
  report.indent(log_indent).raw("<testcase path=\"").text(path).raw("\">\n");
  log_indent += 2;
}

// Call only with messages that passed message_is_complete, as the fields are indexed unchecked.
void Runner::test_log_msg(const YTestLogMsg *msg) {
  switch (msg->log_type) {
    case Y_TEST_LOG_NONE:
    case Y_TEST_LOG_START_SUITE:
    case Y_TEST_LOG_STOP_SUITE: break;
    case Y_TEST_LOG_ERROR:
      // One element per line of the error, so "a\nb" gives two error elements at the same
      // indentation.
      for (const std::string &line : y_str_split(msg->strings[0], "\n", -1))
        report.indent(log_indent).raw("<error>").text(line.c_str()).raw("</error>\n");
      break;
    case Y_TEST_LOG_START_BINARY:
      report.indent(log_indent).raw("<binary file=\"").text(msg->strings[0]).raw("\"/>\n");
      // Copied because it is printed later, if a case fails, when this message is no longer at
      // hand.
      last_seed = msg->strings[1];
      have_last_seed = true;
      report.indent(log_indent)
          .raw("<random-seed>")
          .text(last_seed.c_str())
          .raw("</random-seed>\n");
      break;
    case Y_TEST_LOG_LIST_CASE: y_print("%s\n", msg->strings[0]); break;
    case Y_TEST_LOG_SKIP_CASE:
      report.indent(log_indent)
          .raw("<testcase path=\"")
          .text(msg->strings[0])
          .raw("\" skipped=\"1\"/>\n");
      break;
    case Y_TEST_LOG_START_CASE: start_case(msg->strings[0]); break;
    case Y_TEST_LOG_STOP_CASE:
      // The fields arrive as exit status, fork count and duration, which is not the parameter
      // order.
      testcase_close(msg->nums[2], truncate_to<int>(msg->nums[0]),
                     truncate_to<unsigned>(msg->nums[1]));
      break;
    case Y_TEST_LOG_MIN_RESULT:
    case Y_TEST_LOG_MAX_RESULT:
      report.indent(log_indent)
          .raw(msg->log_type == Y_TEST_LOG_MIN_RESULT
                   ? "<performance minimize=\"1\" maximize=\"0\" value=\""
                   : "<performance minimize=\"0\" maximize=\"1\" value=\"")
          .value(msg->nums[0])
          .raw("\">\n");
      report.indent(log_indent + 2).text(msg->strings[0]).raw("\n");
      report.indent(log_indent).raw("</performance>\n");
      break;
    case Y_TEST_LOG_MESSAGE:
      report.indent(log_indent).raw("<message>\n").text(msg->strings[0]).raw("\n");
      report.indent(log_indent).raw("</message>\n");
      break;
  }
}

void Runner::handle_message(const YTestLogMsg *msg) {
  if (message_is_complete(msg)) {
    test_log_msg(msg);
  } else {
    report.indent(log_indent)
        .raw("<error>incomplete ")
        .text(y_test_log_type_name(msg->log_type))
        .raw(" message in the test log</error>\n");
  }
  // Bounds the memory used by a program that logs without pause, when the runner might not block
  // for a long time.
  report_flush_if_large();
}

bool Runner::child_report_cb(int fd, YIOCondition condition, void *data) {
  auto *runner = static_cast<Runner *>(data);
  // Large reads: when the runner falls behind, one wake-up takes in all the
  // pipe holds.
  static yuint8 buffer[64 * 1024];
  // Only an empty first read on a readable pipe means end of file. An empty read after a full
  // buffer may just mean that the pipe is drained for now.
  bool first_read = true, first_read_eof = false;
  ssize_t length;
  do {
    // A full buffer suggests more is waiting: 100 KiB would take one read of 65536 bytes and one
    // of 36864, and the short one ends the loop.
    length = read(fd, buffer, sizeof buffer);
    if (length < 0) length = 0;
    if (first_read && (condition & Y_IO_IN)) first_read_eof = length == 0;
    first_read = false;
    if (length > 0) {
      y_test_log_buffer_push(runner->tlb.get(), static_cast<yuint>(length), buffer);
      // Takes out every complete record; a partial one stays in the buffer until a later push
      // completes it.
      while (const YTestLogMsg *msg = y_test_log_buffer_next(runner->tlb.get()))
        runner->handle_message(msg);
    }
  } while (length == static_cast<ssize_t>(sizeof buffer));
  // Tested after the reads, because a hang-up can be signalled while the last records are still in
  // the pipe. Returning false drops the watch, and the cleared flag tells launch_test_binary not
  // to remove it again.
  if (first_read_eof || (condition & (Y_IO_ERR | Y_IO_HUP))) {
    runner->subtest_io_pending = false;
    return false;
  }
  return true;
}

void Runner::child_watch_cb(YPid pid, int status, void *data) {
  auto *runner = static_cast<Runner *>(data);
  y_spawn_close_pid(pid);
  // An exit with 3 gives 3; death by a signal gives -1, so it too counts as failure.
  runner->subtest_exitstatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  runner->subtest_running = false;
}

std::vector<std::string> Runner::child_arguments(const char *binary, int log_fd,
                                                 unsigned skip_tests) const {
  std::vector<std::string> argv{binary};
  for (const char *arg : settings.args) argv.emplace_back(arg);
  argv.emplace_back("--quiet");
  if (!settings.mode_fatal) argv.emplace_back("--keep-going");
  argv.emplace_back(settings.mode_quick ? "-m=quick" : "-m=slow");
  if (settings.mode_perf) argv.emplace_back("-m=perf");
  if (!settings.mode_undefined) argv.emplace_back("-m=no-undefined");
  if (settings.list_tests) argv.emplace_back("-l");
  if (settings.seedstr) argv.push_back(std::string("--seed=") + settings.seedstr);
  // The number is valid in the program as well, since descriptors keep their numbers across fork
  // and exec.
  argv.push_back("--YTestLogFD=" + std::to_string(log_fd));
  if (skip_tests) argv.push_back("--YTestSkipCount=" + std::to_string(skip_tests));
  for (const char *path : settings.paths) argv.push_back(std::string("-p=") + path);
  for (const char *path : settings.skipped_paths) argv.push_back(std::string("-s=") + path);
  return argv;
}

bool Runner::launch_test_binary(const char *binary, unsigned skip_tests) {
  int report_pipe[2] = {-1, -1};
  YErrorHolder error;
  if (!y_unix_open_pipe(report_pipe, FD_CLOEXEC, error.out())) {
    if (settings.mode_fatal)
      y_log("Ylem", Y_LOG_LEVEL_ERROR, "Failed to open pipe for test binary: %s: %s", binary,
            error->message);
    y_log("Ylem", Y_LOG_LEVEL_WARNING, "Failed to open pipe for test binary: %s: %s", binary,
          error->message);
    return false;
  }
  // From here on both ends are closed on every return path.
  Fd read_end(report_pipe[0]), write_end(report_pipe[1]);

  std::vector<std::string> arguments = child_arguments(binary, write_end.get(), skip_tests);
  std::vector<char *> argv;
  // The pointers lead into the strings of arguments, which must stay unchanged until the spawn
  // call returns.
  for (std::string &arg : arguments) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int child_log_fd = write_end.get();
  YPid pid = 0;
  bool started = y_spawn_async_with_pipes(nullptr, argv.data(), nullptr, Y_SPAWN_DO_NOT_REAP_CHILD,
                                          unset_cloexec_fdp, &child_log_fd, &pid, nullptr, nullptr,
                                          nullptr, error.out());
  // The runner's own copy of the write end must go, or the pipe would not reach end of file when
  // the program exits.
  write_end.reset();

  if (!settings.quiet) y_print("(pid=%lu)\n", static_cast<unsigned long>(pid));

  if (!started) {
    read_end.reset();
    if (settings.mode_fatal)
      y_log("Ylem", Y_LOG_LEVEL_ERROR, "Failed to execute test binary: %s: %s", argv[0],
            error->message);
    y_log("Ylem", Y_LOG_LEVEL_WARNING, "Failed to execute test binary: %s: %s", argv[0],
          error->message);
    return false;
  }

  subtest_running = true;
  subtest_io_pending = true;
  tlb.reset(y_test_log_buffer_new());
  // The callback reads again after a full buffer; on a blocking descriptor that read could hang
  // the runner on an empty pipe.
  fcntl(read_end.get(), F_SETFL, fcntl(read_end.get(), F_GETFL) | O_NONBLOCK);
  yuint child_report_cb_id = y_unix_fd_add_full(-1, read_end.get(), Y_IO_IN | Y_IO_ERR | Y_IO_HUP,
                                                child_report_cb, this, nullptr);
  y_child_watch_add_full(1, pid, child_watch_cb, this, nullptr);

  bool pending = y_main_context_pending(nullptr);
  while (subtest_running || subtest_io_pending || pending) {
    // The program has exited and nothing is left to read, yet the pipe is open: a process it
    // started may still hold the write end. Waiting for end of file could then last indefinitely.
    if (!subtest_running && subtest_io_pending && !pending) break;
    // With no event ready the next iteration may block, so this is the point to write the report
    // out.
    if (!pending) report_flush();
    y_main_context_iteration(nullptr, true);
    pending = y_main_context_pending(nullptr);
  }

  // Still set only after the break above; otherwise the callback has already dropped its watch. It
  // has to go before read_end closes on return.
  if (subtest_io_pending) y_source_remove(child_report_cb_id);
  // A record cut short by the child's death would otherwise vanish unseen.
  if (ysize left = y_test_log_buffer_pending(tlb.get())) {
    report.indent(log_indent)
        .raw("<error>truncated test log message (")
        .integer(static_cast<long long>(left))
        .raw(" bytes)</error>\n");
  }
  tlb.reset();
  // Says only that the program was started; how it ended is in subtest_exitstatus.
  return true;
}

// Runs one program to its end, starting it again as long as it ends inside a case. The loop makes
// progress because a restart requires a case opened in this round, which raised testcase_count by
// at least one.
void Runner::launch_test(const char *binary) {
  bool success = true;
  TimerPtr btimer(y_timer_new());
  testcase_count = 0;
  if (!settings.quiet) y_print("TEST: %s... ", binary);

  bool need_restart;
  do {
    report.indent(log_indent).raw("<testbinary path=\"").text(binary).raw("\">\n");
    log_indent += 2;
    y_timer_start(btimer.get());
    subtest_exitstatus = 0;
    // Accumulated over the restarts, so a later good run does not hide an earlier failure.
    success &= launch_test_binary(binary, testcase_count);
    success &= subtest_exitstatus == 0;
    // Read before testcase_close below brings the counter back to 0.
    need_restart = testcase_open != 0;
    // The program ended inside a test case, whatever its exit status said:
    // the case is recorded as failed, and so is the program.
    if (testcase_open) {
      success = false;
      // The non-zero status marks the case as failed. In fatal mode this call does not return, so
      // restarts happen only with --keep-going.
      testcase_close(0, -256, 0);
    }
    y_timer_stop(btimer.get());
    report.indent(log_indent)
        .raw("<duration>")
        .seconds(y_timer_elapsed(btimer.get(), nullptr))
        .raw("</duration>\n");
    log_indent -= 2;
    report.indent(log_indent).raw("</testbinary>\n");
    // A report that cannot be written is found out before the verdict.
    report_flush();
    // Otherwise a failure before the next start message would be printed with the seed of an
    // earlier start.
    have_last_seed = false;
    last_seed.clear();
  } while (need_restart);

  if (!success && testcase_count == 0) testcase_fail_count += 1;
  if (!settings.quiet) y_print("%s: %s\n", !success ? "FAIL" : "PASS", binary);
  // A failed case has already ended a fatal run in testcase_close; this covers programs that fail
  // otherwise, such as by not starting or by a non-zero exit.
  if (settings.mode_fatal && !success) terminate();
}

int Runner::run(const std::vector<const char *> &programs) {
  if (settings.output_filename) {
    report_fd.reset(open(settings.output_filename, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (!report_fd)
      y_log("Ylem", Y_LOG_LEVEL_ERROR, "Failed to open log file '%s': %s", settings.output_filename,
            y_strerror(errno));
    report.set_fd(report_fd.get());
  }
  // From here on a logged message first brings the report up to date.
  y_log_set_default_handler(flush_then_log, this);
  report.raw("<?xml version=\"1.0\"?>\n");
  report.indent(log_indent).raw("<ytester>\n");
  log_indent += 2;
  for (const char *program : programs) launch_test(program);
  log_indent -= 2;
  report.indent(log_indent).raw("</ytester>\n");
  report_flush();
  // The handler holds a pointer to this runner, which is gone once run returns, so the default is
  // put back first.
  y_log_set_default_handler(y_log_default_handler, nullptr);
  // A file system may report a lost write only when the file is closed.
  if (report_fd.close() < 0 && settings.output_filename) {
    report.fail(errno);
    report_lost();
  }
  return testcase_fail_count == 0 ? 0 : 1;
}

}  // namespace

int run(const Settings &settings, const std::vector<const char *> &programs) {
  Runner runner(settings);
  return runner.run(programs);
}

}  // namespace ytester
