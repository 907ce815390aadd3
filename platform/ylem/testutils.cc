// The test framework behind <ylem.h>: registration, selection, running,
// and the reports a case sends while it runs.
#include <unistd.h>
#include <ylem.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "ylem/log.h"
#include "ylem/output.h"
#include "ylem/strfuncs.h"
#include "ylem/testlog.h"

namespace {

// One registered case in one of three shapes: a plain function, a function with data, or a fixture
// with setup, test and teardown. run_case tells them apart by which pointers are set.
struct TestCase {
  std::string path;
  YTestFunc func = nullptr;
  YTestDataFunc data_func = nullptr;
  ysize data_size = 0;
  yconstpointer data = nullptr;
  YTestFixtureFunc setup = nullptr, test = nullptr, teardown = nullptr;
};

// All state of the test program. y_test_init fills in the options, registration adds the cases,
// and run_case resets the fields of the running case each time.
struct Framework {
  bool initialized = false;
  std::string program;
  std::vector<TestCase> cases;
  std::vector<std::string> only_paths, skip_paths;
  bool list = false, quiet = false, verbose = false, keep_going = false;
  bool quick = true, perf = false, undefined = true;
  std::string seed;
  // Negative means that no runner is listening, and results are printed as text; otherwise records
  // go to this descriptor and the text is left out.
  int log_fd = -1;
  unsigned long skip_count = 0;
  std::string bug_base;
  // The running case.
  const TestCase *current = nullptr;
  bool case_failed = false;
  std::string skip_reason;
  bool case_skipped = false;
  yuint64 rand_state = 0;
};

// Built on first use and never deleted, so it does not depend on the order in which static objects
// are created or destroyed.
Framework &fw() {
  static Framework *f = new Framework;  // lives for the whole process
  return *f;
}

// write may accept only part of the bytes, so the loop continues from done, and it retries when a
// signal interrupts the call.
void write_all(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // the runner is gone; nothing sensible to do
    }
    done += static_cast<size_t>(w);
  }
}

// Records that may wait: the end of a case or a skipped case travel with the
// next record that must go out at once. A case's start always goes out
// before its body runs, so a runner knows which case a crash happened in.
std::string held_records;

// Appends every record to held_records and writes the lot unless the type may wait. The stop of
// one case and the start of the next thus normally leave together and in order.
void send(YTestLogType type, std::initializer_list<const char *> strings,
          std::initializer_list<long double> nums) {
  Framework &f = fw();
  if (f.log_fd < 0) return;
  y_test_log_encode_append(held_records, type, static_cast<yuint>(strings.size()), strings.begin(),
                           static_cast<yuint>(nums.size()), nums.begin());
  if (type != Y_TEST_LOG_STOP_CASE && type != Y_TEST_LOG_SKIP_CASE) {
    write_all(f.log_fd, held_records);
    held_records.clear();
  }
}

// Needed at the end of a run, where the last stop or skip record has no later record to carry it
// out.
void flush_held_records() {
  if (fw().log_fd >= 0 && !held_records.empty()) write_all(fw().log_fd, held_records);
  held_records.clear();
}

// The monotonic clock is not affected by changes to the system time, so differences between two
// calls stay meaningful.
double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Matches whole path components: "/a/b" covers "/a/b" and "/a/b/c" but not "/a/bc". A prefix
// ending in a slash matches everything below it, and an empty one matches nothing.
bool path_matches(const std::string &path, const std::string &prefix) {
  if (prefix.empty()) return false;
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || prefix.back() == '/' || path[prefix.size()] == '/';
}

// A skip path wins over a -p path. With no -p at all, every case that is not skipped is selected.
bool selected(const TestCase &c) {
  Framework &f = fw();
  for (const std::string &s : f.skip_paths)
    if (path_matches(c.path, s)) return false;
  if (f.only_paths.empty()) return true;
  for (const std::string &p : f.only_paths)
    if (path_matches(c.path, p)) return true;
  return false;
}

// Installed by y_test_init. An ERROR record is not one of those that wait, so the report is
// written at once together with anything held before it.
void assertion_hook(const char *report) {
  Framework &f = fw();
  send(Y_TEST_LOG_ERROR, {report}, {});
  if (f.current && !f.quiet && f.log_fd < 0) {
    y_print("%s: FAIL\n", f.current->path.c_str());
  }
}

// Takes the value of "-p=X" or "-p X"; returns true when argv[i] is `name`.
bool take_value(int argc, char **argv, int &i, const char *name, std::string &value, bool &found) {
  // The name must be followed by '=' or the end of the argument, so "-perf" is not taken for "-p".
  size_t n = strlen(name);
  if (strncmp(argv[i], name, n) != 0) return false;
  if (argv[i][n] == '=') {
    value = argv[i] + n + 1;
  } else if (argv[i][n] == '\0') {
    if (i + 1 >= argc) {
      fprintf(stderr, "%s: missing value for %s\n", fw().program.c_str(), name);
      exit(1);
    }
    // Both slots are cleared, and since i is a reference, the caller's loop moves past the value
    // too.
    argv[i] = nullptr;
    value = argv[++i];
  } else {
    return false;
  }
  argv[i] = nullptr;
  found = true;
  return true;
}

// The modes build on each other: "perf" leaves quick as it is and "slow" leaves perf as it is,
// while "quick" resets both.
void set_mode(const std::string &mode) {
  Framework &f = fw();
  if (mode == "perf") {
    f.perf = true;
  } else if (mode == "slow" || mode == "thorough") {
    f.quick = false;
  } else if (mode == "quick") {
    f.quick = true;
    f.perf = false;
  } else if (mode == "undefined") {
    f.undefined = true;
  } else if (mode == "no-undefined") {
    f.undefined = false;
  } else {
    fprintf(stderr, "%s: unknown test mode: -m %s\n", f.program.c_str(), mode.c_str());
    exit(1);
  }
}

// Without --seed a seed is made from the time and the process id. y_test_run sends the seed in its
// first record, and passing it back with --seed gives the same random sequence.
void seed_random() {
  Framework &f = fw();
  if (f.seed.empty()) {
    char buf[64];
    snprintf(buf, sizeof buf, "Y%08lxS%08lx", static_cast<unsigned long>(time(nullptr)),
             static_cast<unsigned long>(getpid()) * 2654435761ul & 0xfffffffful);
    f.seed = buf;
  }
  // Mixes the seed bytes one at a time, xor first and then multiply, with the product wrapping at
  // 64 bits.
  yuint64 h = 1469598103934665603ull;
  for (unsigned char c : f.seed) h = (h ^ c) * 1099511628211ull;
  // Zero would stay zero through every shift and xor in y_test_rand_int, so it is replaced by 1.
  f.rand_state = h ? h : 1;
}

std::string vformat(const char *format, va_list args) {
  char *s = y_strdup_vprintf(format, args);
  std::string out(s);
  y_free(s);
  return out;
}

void run_case(const TestCase &c) {
  Framework &f = fw();
  f.current = &c;
  // These are left over from the previous case and would otherwise count against this one.
  f.case_failed = false;
  f.case_skipped = false;
  f.skip_reason.clear();
  send(Y_TEST_LOG_START_CASE, {c.path.c_str()}, {});
  double start = now_seconds();
  if (c.func) {
    c.func();
  } else if (c.data_func) {
    c.data_func(c.data);
  } else {
    // Each run gets a fresh zeroed fixture. At least one byte is requested, because calloc may
    // return null for a size of zero.
    void *fixture = calloc(1, c.data_size ? c.data_size : 1);
    if (c.setup) c.setup(fixture, c.data);
    if (c.test) c.test(fixture, c.data);
    // y_test_fail and y_test_skip only set flags, so teardown still runs after a test that used
    // them and returned.
    if (c.teardown) c.teardown(fixture, c.data);
    free(fixture);
  }
  double elapsed = now_seconds() - start;
  // The stop record carries only numbers, so the reason for a skip goes ahead of it as a message.
  // send copies the text before the temporary string is destroyed.
  if (f.case_skipped) send(Y_TEST_LOG_MESSAGE, {("skipped: " + f.skip_reason).c_str()}, {});
  // The first number is 1 for a failed case and 0 otherwise, also when it was skipped; the third
  // is the elapsed time in seconds.
  send(Y_TEST_LOG_STOP_CASE, {}, {f.case_failed ? 1.0L : 0.0L, 0.0L, elapsed});
  if (!f.quiet && f.log_fd < 0) {
    // A case that both failed and was skipped is shown as FAIL.
    const char *result = f.case_failed ? "FAIL" : f.case_skipped ? "SKIP" : "OK";
    if (f.case_skipped && !f.skip_reason.empty())
      y_print("%s: %s (%s)\n", c.path.c_str(), result, f.skip_reason.c_str());
    else
      y_print("%s: %s\n", c.path.c_str(), result);
  }
  // Keeps assertion_hook from naming this case for a failure that happens after it.
  f.current = nullptr;
}

void add_case(TestCase c) {
  // A null path arrives here as an empty string and ends the program as well.
  if (c.path.empty() || c.path[0] != '/') {
    fprintf(stderr, "test path must start with '/': %s\n", c.path.c_str());
    abort();
  }
  // y_test_run keeps references into this vector while cases run, and growing it may move them, so
  // registration has to be finished before the run.
  fw().cases.push_back(std::move(c));
}

}  // namespace

extern "C" {

// Recognised options are stored and their slots set to null; anything else is left for the
// program. The argument array is edited in place and argc lowered to match.
void y_test_init(int *argc, char ***argv, ...) {
  Framework &f = fw();
  f.initialized = true;
  char **v = *argv;
  int n = *argc;
  f.program = n > 0 && v[0] ? v[0] : "test";
  y_assertion_set_hook(assertion_hook);
  for (int i = 1; i < n; ++i) {
    std::string value;
    bool found = false;
    if (strncmp(v[i], "--YTestLogFD=", 13) == 0) {
      // 13 is the length of "--YTestLogFD=", so the number starts right there; 17 does the same
      // for the skip count.
      f.log_fd = atoi(v[i] + 13);
      v[i] = nullptr;
    } else if (strncmp(v[i], "--YTestSkipCount=", 17) == 0) {
      f.skip_count = strtoul(v[i] + 17, nullptr, 10);
      v[i] = nullptr;
    } else if (take_value(n, v, i, "-p", value, found)) {
      f.only_paths.push_back(value);
    } else if (take_value(n, v, i, "-s", value, found)) {
      f.skip_paths.push_back(value);
    } else if (take_value(n, v, i, "-m", value, found)) {
      set_mode(value);
    } else if (take_value(n, v, i, "--seed", value, found)) {
      f.seed = value;
    } else if (strcmp(v[i], "-l") == 0) {
      f.list = true;
      v[i] = nullptr;
    } else if (strcmp(v[i], "-q") == 0 || strcmp(v[i], "--quiet") == 0) {
      f.quiet = true;
      f.verbose = false;
      v[i] = nullptr;
    } else if (strcmp(v[i], "--verbose") == 0) {
      f.verbose = true;
      f.quiet = false;
      v[i] = nullptr;
    } else if (strcmp(v[i], "-k") == 0 || strcmp(v[i], "--keep-going") == 0) {
      f.keep_going = true;
      v[i] = nullptr;
    } else if (strcmp(v[i], "-?") == 0 || strcmp(v[i], "--help") == 0 || strcmp(v[i], "-h") == 0) {
      y_print("Usage: %s [-l] [-p=PATH] [-s=PATH] [-m=MODE] [--seed=SEED] [-q|--verbose] [-k]\n",
              f.program.c_str());
      exit(y_exit_status_checked(0));
    }
  }
  // Closes the gaps: "t -q x" becomes "t x" with argc 2 and a null in the freed slot. Slot 0 stays
  // as it is.
  int out = 1;
  for (int i = 1; i < n; ++i)
    if (v[i]) v[out++] = v[i];
  if (out < n) v[out] = nullptr;
  *argc = out;
  // Runs after the loop so that a --seed option has been seen.
  seed_random();
}

void y_test_add_func(const char *testpath, YTestFunc test_func) {
  TestCase c;
  c.path = testpath ? testpath : "";
  c.func = test_func;
  add_case(std::move(c));
}

void y_test_add_data_func(const char *testpath, yconstpointer test_data, YTestDataFunc test_func) {
  TestCase c;
  c.path = testpath ? testpath : "";
  c.data = test_data;
  c.data_func = test_func;
  add_case(std::move(c));
}

void y_test_add_vtable(const char *testpath, ysize data_size, yconstpointer test_data,
                       YTestFixtureFunc data_setup, YTestFixtureFunc data_test,
                       YTestFixtureFunc data_teardown) {
  TestCase c;
  c.path = testpath ? testpath : "";
  c.data_size = data_size;
  c.data = test_data;
  // func and data_func stay null, which is what sends run_case to its fixture branch. Setup and
  // teardown may be null.
  c.setup = data_setup;
  c.test = data_test;
  c.teardown = data_teardown;
  add_case(std::move(c));
}

int y_test_run(void) {
  Framework &f = fw();
  if (!f.initialized) {
    fprintf(stderr, "y_test_run called before y_test_init\n");
    abort();
  }
  send(Y_TEST_LOG_START_BINARY, {f.program.c_str(), f.seed.c_str()}, {});
  bool any_failed = false;
  for (const TestCase &c : f.cases) {
    if (!selected(c)) {
      // Skip records are left out while listing, so a listing holds just the cases that would be
      // selected.
      if (!f.list) send(Y_TEST_LOG_SKIP_CASE, {c.path.c_str()}, {});
      continue;
    }
    if (f.list) {
      send(Y_TEST_LOG_LIST_CASE, {c.path.c_str()}, {});
      if (f.log_fd < 0) y_print("%s\n", c.path.c_str());
      continue;
    }
    // Only selected cases count, and no record is sent for them: with a count of 2 the run begins
    // at the third selected case.
    if (f.skip_count > 0) {
      --f.skip_count;
      continue;
    }
    run_case(c);
    if (f.case_failed) {
      any_failed = true;
      // Without -k the run ends at the first failed case, and the remaining ones are not reported
      // at all.
      if (!f.keep_going) break;
    }
  }
  flush_held_records();
  fflush(stdout);
  return any_failed ? 1 : 0;
}

// The text is formatted once and then goes to the runner as a record, or to the output with "# "
// in front.
void y_test_message(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  send(Y_TEST_LOG_MESSAGE, {text.c_str()}, {});
  if (!fw().quiet && fw().log_fd < 0) y_print("# %s\n", text.c_str());
}

void y_test_bug_base(const char *uri_pattern) { fw().bug_base = uri_pattern ? uri_pattern : ""; }

void y_test_bug(const char *bug_uri_snippet) {
  const std::string &base = fw().bug_base;
  std::string snippet = bug_uri_snippet ? bug_uri_snippet : "";
  std::string uri;
  // Only the first "%s" is replaced: base "id=%s&x" with snippet "7" gives "id=7&x". A base
  // without it just gets the snippet appended.
  size_t at = base.find("%s");
  if (at != std::string::npos)
    uri = base.substr(0, at) + snippet + base.substr(at + 2);
  else
    uri = base + snippet;
  // The address is passed as an argument and not as the format, so percent signs in it are kept
  // literally.
  y_test_message("Bug Reference: %s", uri.c_str());
}

// Shared by the two result functions, which start and end the argument list themselves. The record
// holds the text as its string and the value as its number.
static void send_result(YTestLogType type, double value, const char *format, va_list args) {
  std::string text = vformat(format, args);
  send(type, {text.c_str()}, {value});
  if (!fw().quiet && fw().log_fd < 0)
    y_print("# %s result: %.16g %s\n", type == Y_TEST_LOG_MIN_RESULT ? "minimized" : "maximized",
            value, text.c_str());
}

void y_test_minimized_result(double minimized_quantity, const char *format, ...) {
  va_list args;
  va_start(args, format);
  send_result(Y_TEST_LOG_MIN_RESULT, minimized_quantity, format, args);
  va_end(args);
}

void y_test_maximized_result(double maximized_quantity, const char *format, ...) {
  va_list args;
  va_start(args, format);
  send_result(Y_TEST_LOG_MAX_RESULT, maximized_quantity, format, args);
  va_end(args);
}

// Only marks the case. Its body keeps running unless it returns by itself, and the same holds for
// y_test_skip.
void y_test_fail(void) { fw().case_failed = true; }

void y_test_skip(const char *message) {
  fw().case_skipped = true;
  fw().skip_reason = message ? message : "";
}

yboolean y_test_failed(void) { return fw().case_failed; }
yboolean y_test_quick(void) { return fw().quick; }
yboolean y_test_slow(void) { return !fw().quick; }
yboolean y_test_thorough(void) { return !fw().quick; }
yboolean y_test_perf(void) { return fw().perf; }
yboolean y_test_undefined(void) { return fw().undefined; }
yboolean y_test_verbose(void) { return fw().verbose; }
yboolean y_test_quiet(void) { return fw().quiet; }

// An xorshift step on the shared state, followed by a multiplication of which the upper 32 bits
// are returned. Each call advances the state, so results depend on the seed and on the order of
// calls.
yint32 y_test_rand_int(void) {
  yuint64 &s = fw().rand_state;
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  return static_cast<yint32>((s * 2685821657736338717ull) >> 32);
}

yint32 y_test_rand_int_range(yint32 begin, yint32 end) {
  // An empty or reversed range returns begin without using up a random number.
  if (end <= begin) return begin;
  // Widened to 64 bits because the full yint32 range spans 4294967295, too much for a signed
  // 32-bit result.
  yuint64 span = static_cast<yuint64>(static_cast<yint64>(end) - begin);
  // end itself is excluded. The draw is made unsigned so that the remainder cannot be negative:
  // for -5 to 5 the span is 10, and a draw of 23 gives 3 and so -2.
  return static_cast<yint32>(begin +
                             static_cast<yint64>(static_cast<yuint32>(y_test_rand_int()) % span));
}

void y_assertion_message_cmpnum(const char *domain, const char *file, int line, const char *func,
                                const char *expr, long double arg1, const char *cmp,
                                long double arg2, char numtype) {
  char a[64], b[64];
  // The operands arrive as long double whatever their original type, and numtype says how to show
  // them: signed, unsigned, hexadecimal with at least 8 digits (255 as 0x000000ff), or floating
  // point with 9 significant digits.
  switch (numtype) {
    case 'i':
      snprintf(a, sizeof a, "%" PRId64, static_cast<yint64>(arg1));
      snprintf(b, sizeof b, "%" PRId64, static_cast<yint64>(arg2));
      break;
    case 'u':
      snprintf(a, sizeof a, "%" PRIu64, static_cast<yuint64>(arg1));
      snprintf(b, sizeof b, "%" PRIu64, static_cast<yuint64>(arg2));
      break;
    case 'x':
      snprintf(a, sizeof a, "0x%08" PRIx64, static_cast<yuint64>(arg1));
      snprintf(b, sizeof b, "0x%08" PRIx64, static_cast<yuint64>(arg2));
      break;
    default:
      snprintf(a, sizeof a, "%.9Lg", arg1);
      snprintf(b, sizeof b, "%.9Lg", arg2);
      break;
  }
  std::string message =
      std::string("assertion failed (") + expr + "): (" + a + " " + cmp + " " + b + ")";
  y_assertion_message(domain, file, line, func, message.c_str());
}

void y_assertion_message_cmpstr(const char *domain, const char *file, int line, const char *func,
                                const char *expr, const char *arg1, const char *cmp,
                                const char *arg2) {
  // A null pointer is shown as NULL without quotes, which keeps it distinct from a string with
  // that text.
  auto quote = [](const char *s) { return s ? "\"" + std::string(s) + "\"" : std::string("NULL"); };
  std::string message = std::string("assertion failed (") + expr + "): (" + quote(arg1) + " " +
                        cmp + " " + quote(arg2) + ")";
  y_assertion_message(domain, file, line, func, message.c_str());
}

}  // extern "C"
