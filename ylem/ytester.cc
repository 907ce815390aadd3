// ytester: runs test programs written against the test framework, reads
// their binary test log from a pipe, prints console lines and writes an XML
// report.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ylem.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ylem/config.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/markup.h"
#include "ylem/spawn.h"
#include "ylem/strfuncs.h"
#include "ylem/timer.h"

namespace {

// Settings, fixed by parse_args. String values point into argv.
bool ytester_quiet = false;
// Quiet and verbose exclude each other: parse_args clears one whenever it sets the other.
bool ytester_verbose = false;
bool ytester_list_tests = false;
bool ytester_selftest = false;
// While this is set, the first failure ends the whole run, and a program that cannot be launched
// is logged as an error instead of a warning. The -k option clears it and is passed on to the test
// programs as --keep-going.
bool subtest_mode_fatal = true;
bool subtest_mode_quick = true;
bool subtest_mode_perf = false;
bool subtest_mode_undefined = true;
const char *subtest_seedstr = nullptr;
std::vector<const char *> subtest_paths;  // newest first
std::vector<const char *> skipped_paths;  // newest first
std::vector<const char *> subtest_args;   // newest first
const char *output_filename = nullptr;

// Run state.
int log_fd = -1;
// Counted in spaces. Each opening element that adds 2 needs a matching subtraction before its
// closing tag, on every path that goes on running.
unsigned log_indent = 0;
// Either 0 or 1, since cases do not nest. A 1 left after the program has ended means that it
// stopped in the middle of a case.
int testcase_open = 0;
// Cases started by the current program, summed over its restarts, which is why it can serve as the
// skip count for the next launch.
unsigned testcase_count = 0;
// Summed over all programs; it decides the exit status of ytester.
unsigned testcase_fail_count = 0;
char *subtest_last_seed = nullptr;
bool subtest_running = false;
// Cleared by child_report_cb when the pipe is finished, while subtest_running is cleared by
// child_watch_cb. The two events can come in either order, so they are tracked apart.
bool subtest_io_pending = false;
int subtest_exitstatus = 0;

// ---- Report primitives and message handling ----

const char *sindent(unsigned n) {
  static const char spaces[] =
      "                                                  "
      "                                                  ";
  size_t len = sizeof(spaces) - 1;
  // Returns a pointer into the tail of the constant string, so nothing is allocated: for n = 4 it
  // points four spaces before the terminator. Deeper indents are cut to the full length.
  return spaces + len - (n < len ? n : len);
}

// Report text waits here until the runner is about to block or to end, so a
// run costs a write per wake-up rather than one per report line; whatever
// has been handled is on disk before the runner waits again.
std::string report_pending;

void report_flush() {
  size_t done = 0;
  // A write may take only part of the text, so the loop resumes at the first unwritten byte.
  while (done < report_pending.size()) {
    ssize_t r = write(log_fd, report_pending.data() + done, report_pending.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // write errors are ignored; without -o everything is dropped
    done += static_cast<size_t>(r);
  }
  // The text is dropped even after a failed write; otherwise a run without a log file would pile
  // up its whole report in memory.
  report_pending.clear();
}

// The arguments are escaped and the format is not, so markup belongs in the format, and text that
// comes from test programs must be passed as an argument.
void test_log_printfe(const char *format, ...) Y_GNUC_PRINTF(1, 2);
void test_log_printfe(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *text = y_markup_vprintf_escaped(format, args);
  va_end(args);
  report_pending += text;
  y_free(text);
  // Bounds the buffer during a long burst of messages, when the runner does not get to wait.
  if (report_pending.size() >= 64 * 1024) report_flush();
}

// Everything logged may end the process (errors always, warnings under
// --y-fatal-warnings), so the report is brought up to date first.
void flush_then_log(const char *domain, YLogLevelFlags level, const char *message, void *) {
  report_flush();
  y_log_default_handler(domain, level, message, nullptr);
}

// The report is flushed first because neither way of dying would write it. The abort is reached if
// SIGTERM is blocked, ignored or handled.
[[noreturn]] void terminate() {
  report_flush();
  kill(getpid(), SIGTERM);
  abort();
}

// Reached from a stop message, or from launch_test for a case whose program ended before sending
// one. Any nonzero status counts as failed. In fatal mode a failed case does not return from here.
void testcase_close(long double duration, int exit_status, unsigned n_forks) {
  // A stop message with no open case is turned away, which also keeps the unsigned indent from
  // wrapping below zero.
  y_return_if_fail(testcase_open > 0);
  test_log_printfe("%s<duration>%.6Lf</duration>\n", sindent(log_indent), duration);
  test_log_printfe("%s<status exit-status=\"%d\" n-forks=\"%d\" result=\"%s\"/>\n",
                   sindent(log_indent), exit_status, n_forks,
                   exit_status ? "failed" : "success");
  log_indent -= 2;
  test_log_printfe("%s</testcase>\n", sindent(log_indent));
  testcase_open--;
  if (ytester_verbose) y_print("%s\n", exit_status ? "FAIL" : "OK");
  if (exit_status && subtest_last_seed) y_print("YTester: last random seed: %s\n", subtest_last_seed);
  if (exit_status) testcase_fail_count += 1;
  if (subtest_mode_fatal && exit_status) terminate();
}

// Truncates towards zero; a value out of range (or not a number) from a
// hostile log is clamped rather than converted with undefined results.
template <typename Int>
Int truncate_to(long double value) {
  // Comparisons with NaN are false, so without this test NaN would fall through to the cast. As
  // int it becomes the minimum, which is nonzero and so counts as a failed exit status. Other
  // values: 3e9 as int gives 2147483647, -5 as unsigned gives 0, and 1.9 gives 1.
  if (std::isnan(value)) return std::numeric_limits<Int>::min();
  if (value <= static_cast<long double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  if (value >= static_cast<long double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}

// Indexes strings and nums without checking their counts, so it must be entered through
// handle_message. A case that starts using another field needs the matching count raised in
// message_is_complete.
void test_log_msg(YTestLogMsg *msg) {
  switch (msg->log_type) {
    case Y_TEST_LOG_NONE:
    case Y_TEST_LOG_START_SUITE:
    case Y_TEST_LOG_STOP_SUITE:
      break;
    case Y_TEST_LOG_ERROR: {
      // Each line of a multi-line error becomes an element of its own.
      char **lines = y_strsplit(msg->strings[0], "\n", -1);
      for (char **l = lines; *l; l++) test_log_printfe("%s<error>%s</error>\n", sindent(log_indent), *l);
      y_strfreev(lines);
      break;
    }
    case Y_TEST_LOG_START_BINARY:
      test_log_printfe("%s<binary file=\"%s\"/>\n", sindent(log_indent), msg->strings[0]);
      y_free(subtest_last_seed);
      // Copied because the message is freed right after handling, while the seed is printed later
      // if a case fails.
      subtest_last_seed = y_strdup(msg->strings[1]);
      test_log_printfe("%s<random-seed>%s</random-seed>\n", sindent(log_indent), subtest_last_seed);
      break;
    case Y_TEST_LOG_LIST_CASE:
      y_print("%s\n", msg->strings[0]);
      break;
    case Y_TEST_LOG_SKIP_CASE:
      test_log_printfe("%s<testcase path=\"%s\" skipped=\"1\"/>\n", sindent(log_indent),
                       msg->strings[0]);
      break;
    case Y_TEST_LOG_START_CASE:
      // Counted at the start, so a case that kills its program is included and the restart skips
      // past it.
      testcase_count++;
      if (ytester_verbose) {
        char *sc = y_strconcat(msg->strings[0], ":", nullptr);
        // The path is padded to 68 columns and then set right-aligned in 70, which gives two
        // leading blanks and lets OK or FAIL line up. Longer paths push the result to the right.
        char *sleft = y_strdup_printf("%-68s", sc);
        y_print("%70s ", sleft);
        y_free(sleft);
        y_free(sc);
      }
      y_return_if_fail(testcase_open == 0);
      testcase_open++;
      test_log_printfe("%s<testcase path=\"%s\">\n", sindent(log_indent), msg->strings[0]);
      log_indent += 2;
      break;
    case Y_TEST_LOG_STOP_CASE:
      // The numbers arrive as exit status, fork count and duration, in that order.
      testcase_close(msg->nums[2], truncate_to<int>(msg->nums[0]),
                     truncate_to<unsigned>(msg->nums[1]));
      break;
    case Y_TEST_LOG_MIN_RESULT:
    case Y_TEST_LOG_MAX_RESULT:
      test_log_printfe("%s<performance minimize=\"%d\" maximize=\"%d\" value=\"%.16Lg\">\n",
                       sindent(log_indent), msg->log_type == Y_TEST_LOG_MIN_RESULT,
                       msg->log_type == Y_TEST_LOG_MAX_RESULT, msg->nums[0]);
      test_log_printfe("%s%s\n", sindent(log_indent + 2), msg->strings[0]);
      test_log_printfe("%s</performance>\n", sindent(log_indent));
      break;
    case Y_TEST_LOG_MESSAGE:
      test_log_printfe("%s<message>\n%s\n%s</message>\n", sindent(log_indent), msg->strings[0],
                       sindent(log_indent));
      break;
  }
}

// The decoder guarantees whole records, but a hostile child may send a
// known kind with too few fields; such a message is reported, not trusted.
bool message_is_complete(const YTestLogMsg *msg) {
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
  // Extra fields are accepted; only the ones test_log_msg reads are required.
  return msg->n_strings >= strings && msg->n_nums >= nums;
}

void handle_message(YTestLogMsg *msg) {
  if (message_is_complete(msg)) {
    test_log_msg(msg);
  } else {
    // The message has no other effect. If it was a stop message, its case stays open, and
    // launch_test later closes it as failed.
    test_log_printfe("%s<error>incomplete %s message in the test log</error>\n",
                     sindent(log_indent), y_test_log_type_name(msg->log_type));
  }
}

// ---- Launching one program ----

struct ChildReport {
  int fd;
  YTestLogBuffer *tlb;
};

// Drains the pipe, feeding the bytes to the decoder and handling each message as it becomes whole.
// Returning false drops the event source, so subtest_io_pending is cleared together with it;
// launch_test_binary relies on that to know whether the source is still there to remove.
bool child_report_cb(int fd, YIOCondition condition, void *data) {
  auto *tlb = static_cast<YTestLogBuffer *>(data);
  bool first_read = true, first_read_eof = false;
  ssize_t length;
  do {
    yuint8 buffer[4096];
    length = read(fd, buffer, sizeof buffer);
    if (length < 0) length = 0;
    // A read error such as an empty non-blocking pipe is folded into length 0, just like end of
    // file. Only a first read that finds nothing although input was announced is taken as the end;
    // a later 0 merely means the pipe is drained for now.
    if (first_read && (condition & Y_IO_IN)) first_read_eof = length == 0;
    first_read = false;
    if (length > 0) {
      y_test_log_buffer_push(tlb, static_cast<yuint>(length), buffer);
      // One read may complete several messages or none. An incomplete record stays in the buffer
      // until more bytes arrive.
      while (YTestLogMsg *msg = y_test_log_buffer_pop(tlb)) {
        handle_message(msg);
        y_test_log_msg_free(msg);
      }
    }
  } while (length > 0);
  // Checked after the drain, so what the program wrote just before hanging up is still handled.
  if (first_read_eof || (condition & (Y_IO_ERR | Y_IO_HUP))) {
    subtest_io_pending = false;
    return false;
  }
  return true;
}

void child_watch_cb(YPid pid, int status, void *) {
  y_spawn_close_pid(pid);
  // A program killed by a signal has no exit code; -1 makes launch_test count it as failed.
  subtest_exitstatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  subtest_running = false;
}

// Passed to the spawn call as child setup. The pipe is opened close-on-exec at both ends, and this
// lifts the flag from the write end alone, so the test program inherits that end and not the read
// end.
void unset_cloexec_fdp(void *fdp_data) {
  int *fdp = static_cast<int *>(fdp_data);
  int r;
  do
    r = fcntl(*fdp, F_SETFD, 0);
  while (r < 0 && errno == EINTR);
}

// Hands the string straight back, so an allocation can be recorded for freeing in the same
// expression that appends it to argv.
char *queue_gfree(std::vector<char *> &free_list, char *string) {
  free_list.insert(free_list.begin(), string);
  return string;
}

// Returns false only if the pipe or the program could not be opened or started. How the program
// itself fared is left in subtest_exitstatus and testcase_open.
bool launch_test_binary(const char *binary, unsigned skip_tests) {
  int report_pipe[2] = {-1, -1};
  YErrorHolder error;
  if (!y_unix_open_pipe(report_pipe, FD_CLOEXEC, error.out())) {
    // An error-level message ends the process, so the warning and the return below are reached
    // only in keep-going mode.
    if (subtest_mode_fatal)
      y_log("Ylem", Y_LOG_LEVEL_ERROR, "Failed to open pipe for test binary: %s: %s", binary,
            error->message);
    y_log("Ylem", Y_LOG_LEVEL_WARNING, "Failed to open pipe for test binary: %s: %s", binary,
          error->message);
    return false;
  }

  std::vector<char *> free_list;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(binary));
  for (const char *arg : subtest_args) argv.push_back(const_cast<char *>(arg));
  argv.push_back(const_cast<char *>("--quiet"));
  if (!subtest_mode_fatal) argv.push_back(const_cast<char *>("--keep-going"));
  argv.push_back(const_cast<char *>(subtest_mode_quick ? "-m=quick" : "-m=slow"));
  if (subtest_mode_perf) argv.push_back(const_cast<char *>("-m=perf"));
  if (!subtest_mode_undefined) argv.push_back(const_cast<char *>("-m=no-undefined"));
  if (ytester_list_tests) argv.push_back(const_cast<char *>("-l"));
  if (subtest_seedstr)
    argv.push_back(queue_gfree(free_list, y_strdup_printf("--seed=%s", subtest_seedstr)));
  // The descriptor keeps its number across the exec, so the test program can be told where to
  // write on its command line.
  argv.push_back(queue_gfree(free_list, y_strdup_printf("--YTestLogFD=%u", report_pipe[1])));
  if (skip_tests)
    argv.push_back(queue_gfree(free_list, y_strdup_printf("--YTestSkipCount=%u", skip_tests)));
  for (const char *path : subtest_paths)
    argv.push_back(queue_gfree(free_list, y_strdup_printf("-p=%s", path)));
  for (const char *path : skipped_paths)
    argv.push_back(queue_gfree(free_list, y_strdup_printf("-s=%s", path)));
  argv.push_back(nullptr);

  YPid pid = 0;
  bool started = y_spawn_async_with_pipes(nullptr, argv.data(), nullptr, Y_SPAWN_DO_NOT_REAP_CHILD,
                                          unset_cloexec_fdp, &report_pipe[1], &pid, nullptr,
                                          nullptr, nullptr, error.out());
  // The generated strings are done with once the spawn call returns. argv[0] stays valid for the
  // messages below because it is the caller's string and was never put on this list.
  for (char *s : free_list) y_free(s);
  // The runner has to give up its own copy of the write end, or the pipe would never report end of
  // file.
  close(report_pipe[1]);

  if (!ytester_quiet) y_print("(pid=%lu)\n", static_cast<unsigned long>(pid));

  if (!started) {
    close(report_pipe[0]);
    if (subtest_mode_fatal)
      y_log("Ylem", Y_LOG_LEVEL_ERROR, "Failed to execute test binary: %s: %s", argv[0],
            error->message);
    y_log("Ylem", Y_LOG_LEVEL_WARNING, "Failed to execute test binary: %s: %s", argv[0],
          error->message);
    return false;
  }

  subtest_running = true;
  subtest_io_pending = true;
  YTestLogBuffer *tlb = y_test_log_buffer_new();
  yuint child_report_cb_id = 0;
  if (report_pipe[0] >= 0) {
    // child_report_cb reads until nothing is left; on a blocking pipe its last read would stall
    // the runner.
    fcntl(report_pipe[0], F_SETFL, fcntl(report_pipe[0], F_GETFL) | O_NONBLOCK);
    // The pipe gets priority -1 and the child watch 1, so when both are ready the report is read
    // before the exit is noted.
    child_report_cb_id = y_unix_fd_add_full(-1, report_pipe[0], Y_IO_IN | Y_IO_ERR | Y_IO_HUP,
                                            child_report_cb, tlb, nullptr);
  }
  y_child_watch_add_full(1, pid, child_watch_cb, nullptr, nullptr);

  bool pending = y_main_context_pending(nullptr);
  while (subtest_running || subtest_io_pending || pending) {
    // A process left behind by the test program can hold the pipe open, so end of file may never
    // come. Once the program is gone and no event is ready, waiting stops.
    if (!subtest_running && subtest_io_pending && !pending) break;
    // With nothing ready the next iteration blocks, so this is the moment to bring the report up
    // to date.
    if (!pending) report_flush();
    y_main_context_iteration(nullptr, true);
    pending = y_main_context_pending(nullptr);
  }

  // Still set if the loop gave up on the pipe. The source has to go before the descriptor is
  // closed and the decoder freed, since it uses both.
  if (subtest_io_pending) y_source_remove(child_report_cb_id);
  // A record cut short by the child's death would otherwise vanish unseen.
  if (ysize left = y_test_log_buffer_pending(tlb))
    test_log_printfe("%s<error>truncated test log message (%zu bytes)</error>\n",
                     sindent(log_indent), static_cast<size_t>(left));
  close(report_pipe[0]);
  y_test_log_buffer_free(tlb);
  return true;
}

void launch_test(const char *binary) {
  bool success = true;
  YTimer *btimer = y_timer_new();
  // Reset once per program and not per restart. If the third case kills the program, the count is
  // 3 and the next launch skips 3 cases.
  testcase_count = 0;
  if (!ytester_quiet) y_print("TEST: %s... ", binary);

  bool need_restart;
  do {
    test_log_printfe("%s<testbinary path=\"%s\">\n", sindent(log_indent), binary);
    log_indent += 2;
    y_timer_start(btimer);
    // A failed launch leaves this at 0; its failure is carried by the return value instead.
    subtest_exitstatus = 0;
    success &= launch_test_binary(binary, testcase_count);
    success &= subtest_exitstatus == 0;
    // Must be read before testcase_close, which brings the counter back to 0. In fatal mode that
    // call ends the run, so restarts happen only with -k.
    need_restart = testcase_open != 0;
    if (testcase_open) testcase_close(0, -256, 0);
    y_timer_stop(btimer);
    test_log_printfe("%s<duration>%.6f</duration>\n", sindent(log_indent),
                     y_timer_elapsed(btimer, nullptr));
    log_indent -= 2;
    test_log_printfe("%s</testbinary>\n", sindent(log_indent));
    // Freed only after testcase_close, which prints the seed of a failed case.
    y_free(subtest_last_seed);
    subtest_last_seed = nullptr;
  } while (need_restart);

  // A program that fails before starting a case has added nothing to the total, so it is counted
  // here to make the exit status nonzero.
  if (!success && testcase_count == 0) testcase_fail_count += 1;
  if (!ytester_quiet) y_print("%s: %s\n", !success ? "FAIL" : "PASS", binary);
  y_timer_destroy(btimer);
  if (subtest_mode_fatal && !success) terminate();
}

// ---- Command line and driver ----

void usage(bool just_version) {
  if (just_version) {
    y_print("ytester version %d.%d.%d\n", YLEM_MAJOR_VERSION, YLEM_MINOR_VERSION,
            YLEM_MICRO_VERSION);
    return;
  }
  y_print("Usage:\n");
  y_print("ytester [OPTIONS] testprogram...\n\n");
  y_print("Help Options:\n");
  y_print("  -h, --help                    Show this help message\n\n");
  y_print("Utility Options:\n");
  y_print("  -v, --version                 Print version informations\n");
  y_print("  --y-fatal-warnings            Make warnings fatal (abort)\n");
  y_print("  -k, --keep-going              Continue running after tests failed\n");
  y_print("  -l                            List paths of available test cases\n");
  y_print("  -m {perf|slow|thorough|quick} Run test cases according to mode\n");
  y_print("  -m {undefined|no-undefined}   Run test cases according to mode\n");
  y_print("  -p=TESTPATH                   Only start test cases matching TESTPATH\n");
  y_print("  -s=TESTPATH                   Skip test cases matching TESTPATH\n");
  y_print("  --seed=SEEDSTRING             Start tests with random seed SEEDSTRING\n");
  y_print("  -o=LOGFILE                    Write the test log to LOGFILE\n");
  y_print("  -q, --quiet                   Suppress per test binary output\n");
  y_print("  --verbose                     Report success per testcase\n");
}

// Matches "NAME=VALUE" or "NAME VALUE" at argv[i]; clears the used slots.
// Returns true when argv[i] was the option, with *value set when one was
// there (none when the option ended the vector).
bool take_option(char **argv, int argc, int &i, const char *name, const char **value) {
  size_t n = strlen(name);
  // A matching prefix is not enough; the next character decides. For "--seed", "--seed=7" and a
  // bare "--seed" match, while "--seedling" is left alone.
  if (strncmp(argv[i], name, n) != 0) return false;
  if (argv[i][n] == '=') {
    *value = argv[i] + n + 1;
  } else if (argv[i][n] == '\0') {
    if (i + 1 < argc) {
      // Advances the caller's index too. For "-p /a" at slots 1 and 2, slot 1 is cleared here, i
      // becomes 2, and slot 2 is cleared below, so the value is not taken for a program. The value
      // stays usable because only the slot is cleared, not the string.
      argv[i] = nullptr;
      *value = argv[++i];
    } else {
      *value = nullptr;
    }
  } else {
    return false;
  }
  argv[i] = nullptr;
  return true;
}

// Later options override earlier ones, but not evenly: perf leaves the quick or slow choice alone,
// while quick also turns perf off. So "-m slow -m perf" passes on both -m=slow and -m=perf.
void set_mode(const char *mode) {
  if (strcmp(mode, "perf") == 0) {
    subtest_mode_perf = true;
  } else if (strcmp(mode, "slow") == 0 || strcmp(mode, "thorough") == 0) {
    subtest_mode_quick = false;
  } else if (strcmp(mode, "quick") == 0) {
    subtest_mode_quick = true;
    subtest_mode_perf = false;
  } else if (strcmp(mode, "undefined") == 0) {
    subtest_mode_undefined = true;
  } else if (strcmp(mode, "no-undefined") == 0) {
    subtest_mode_undefined = false;
  } else {
    y_log("Ylem", Y_LOG_LEVEL_ERROR, "unknown test mode: -m %s", mode);
  }
}

// Used arguments are set to null in the first pass and squeezed out in the second. What is not
// recognized stays, and main takes it for a test program.
void parse_args(int *argc_p, char ***argv_p) {
  int argc = *argc_p;
  char **argv = *argv_p;
  for (int i = 1; i < argc; i++) {
    const char *value = nullptr;
    if (strcmp(argv[i], "--y-fatal-warnings") == 0) {
      // The setter returns the previous mask, so this first call serves to fetch it; the second
      // one puts it back with warnings and criticals added.
      YLogLevelFlags fatal_mask = y_log_set_always_fatal(Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR);
      y_log_set_always_fatal(fatal_mask | Y_LOG_LEVEL_WARNING | Y_LOG_LEVEL_CRITICAL);
      argv[i] = nullptr;
    } else if (strcmp(argv[i], "--ytester-selftest") == 0) {
      ytester_selftest = true;
      argv[i] = nullptr;
      // The remaining arguments are left unparsed for the test framework, which main_selftest
      // hands them to.
      break;
    } else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      usage(false);
      exit(0);
    } else if (strcmp(argv[i], "-v") == 0 || strcmp(argv[i], "--version") == 0) {
      usage(true);
      exit(0);
    } else if (strcmp(argv[i], "--keep-going") == 0 || strcmp(argv[i], "-k") == 0) {
      subtest_mode_fatal = false;
      argv[i] = nullptr;
    } else if (take_option(argv, argc, i, "-p", &value)) {
      // Inserting at the front reverses the order: "-p=a -p=b" reaches the test program as -p=b
      // -p=a.
      if (value) subtest_paths.insert(subtest_paths.begin(), value);
    } else if (take_option(argv, argc, i, "-s", &value)) {
      if (value) skipped_paths.insert(skipped_paths.begin(), value);
    } else if (take_option(argv, argc, i, "--test-arg", &value)) {
      if (value) subtest_args.insert(subtest_args.begin(), value);
    } else if (take_option(argv, argc, i, "-o", &value)) {
      if (value) output_filename = value;
    } else if (take_option(argv, argc, i, "-m", &value)) {
      // A trailing -m without a value becomes an empty mode, which set_mode rejects.
      set_mode(value ? value : "");
    } else if (strcmp(argv[i], "-q") == 0 || strcmp(argv[i], "--quiet") == 0) {
      ytester_quiet = true;
      ytester_verbose = false;
      argv[i] = nullptr;
    } else if (strcmp(argv[i], "--verbose") == 0) {
      ytester_quiet = false;
      ytester_verbose = true;
      argv[i] = nullptr;
    } else if (strcmp(argv[i], "-l") == 0) {
      ytester_list_tests = true;
      argv[i] = nullptr;
    } else if (take_option(argv, argc, i, "--seed", &value)) {
      if (value) subtest_seedstr = value;
    }
  }
  // Slot 0 is kept. For {prog, null, null, a, b}, a moves to slot 1 and b to slot 2, their old
  // slots are cleared, and e ends at 3.
  int e = 1;
  for (int i = 1; i < argc; i++) {
    if (argv[i]) {
      argv[e++] = argv[i];
      // When nothing has been removed so far the entry is copied onto itself and e is already past
      // i, so it must not be cleared.
      if (i >= e) argv[i] = nullptr;
    }
  }
  *argc_p = e;
}

// Expects fixture memory that starts out as zero and leaves a marker in it. The test body and the
// teardown check for the same marker, which shows that all three are given the same block.
void fixture_setup(void *fixture, const void *) {
  auto *value = static_cast<yuint *>(fixture);
  y_assert_cmphex(*value, ==, 0);
  *value = 0xdeadbeef;
}

void fixture_test(void *fixture, const void *) {
  y_assert_cmphex(*static_cast<yuint *>(fixture), ==, 0xdeadbeef);
  y_test_message("This is a test message API test message.");
  y_test_bug_base("http://www.example.org/bugtracker/");
  y_test_bug("123");
  y_test_bug_base("http://www.example.org/bugtracker?bug=%s&amp;related=1");
  y_test_bug("456");
}

void fixture_teardown(void *fixture, const void *) {
  y_assert_cmphex(*static_cast<yuint *>(fixture), ==, 0xdeadbeef);
}

int main_selftest(int argc, char **argv) {
  y_test_init(&argc, &argv, nullptr);
  // The size has to match the yuint that the three callbacks cast the fixture to.
  y_test_add_vtable("/ytester/fixture-test", sizeof(yuint), nullptr, fixture_setup, fixture_test,
                    fixture_teardown);
  return y_test_run();
}

}  // namespace

int main(int argc, char **argv) {
  y_set_prgname(argv[0]);
  // Installed before parsing, so messages raised by bad options already go through it.
  y_log_set_default_handler(flush_then_log, nullptr);
  parse_args(&argc, &argv);
  // Comes before the argument count check, since a self-test run may have no arguments left.
  if (ytester_selftest) return main_selftest(argc, argv);
  if (argc <= 1) {
    usage(false);
    return 1;
  }
  // Without -o the descriptor stays -1, and the report is still composed but dropped at each
  // flush.
  if (output_filename) {
    log_fd = open(output_filename, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (log_fd < 0)
      y_log("Ylem", Y_LOG_LEVEL_ERROR, "Failed to open log file '%s': %s", output_filename,
            y_strerror(errno));
  }
  test_log_printfe("<?xml version=\"1.0\"?>\n");
  test_log_printfe("%s<ytester>\n", sindent(log_indent));
  log_indent += 2;
  // In fatal mode a failing program ends the process inside this call, so the closing tag below is
  // not written.
  for (int ui = 1; ui < argc; ui++) launch_test(argv[ui]);
  log_indent -= 2;
  test_log_printfe("%s</ytester>\n", sindent(log_indent));
  // Nothing after this writes buffered text, so the tail of the report has to go out before the
  // descriptor is closed.
  report_flush();
  close(log_fd);
  return testcase_fail_count == 0 ? 0 : 1;
}
