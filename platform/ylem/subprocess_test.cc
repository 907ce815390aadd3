// Tests of subprocesses: communication, waiting and exit checks.
#include "ylem/subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs real child processes and compares their exit status, ending signal, captured output and
// error messages with fixed expectations. The helper passes input to a child, collects its
// standard output and records a test failure with the error's message if the call fails; the text
// gathered so far is returned either way. A test that gets a process starts it, then communicates
// or waits, then asks how it ended, and last drops its reference. That order matters, since the
// exit status and signal are known only once the child has ended.
std::string communicate(YSubprocess *sp, std::string_view input = {}, std::string *err = nullptr) {
  std::string out;
  YErrorHolder error;
  EXPECT_TRUE(y_subprocess_communicate(sp, input, &out, err, error.out()))
      << (error ? error->message : "");
  return out;
}

// In the third script `$$` is the shell's own process id, so the shell kills itself and the wait
// sees signal 15 instead of an exit code.
TEST(Subprocess, WaitCheckReportsHowTheProcessEnded) {
  struct Case {
    const char *script;
    bool ok;
    int exit_status;  // -1: killed
    const char *message;
  } cases[] = {
      {"exit 0", true, 0, nullptr},
      {"exit 1", false, 1, "Child process exited with code 1"},
      {"kill -TERM $$", false, -1, "Child process killed by signal 15"},
  };
  for (const Case &c : cases) {
    // A fresh holder for each case keeps one case's message from being taken for the next one's.
    YErrorHolder error;
    YSubprocess *sp =
        y_subprocess_new(Y_SUBPROCESS_FLAGS_NONE, error.out(), "sh", "-c", c.script, nullptr);
    ASSERT_NE(sp, nullptr) << error->message;
    EXPECT_NE(y_subprocess_get_identifier(sp), nullptr);
    EXPECT_EQ(y_subprocess_wait_check(sp, error.out()), c.ok) << c.script;
    // The identifier is there before the wait and null after it, so code that needs it has to read
    // it before waiting.
    EXPECT_EQ(y_subprocess_get_identifier(sp), nullptr);
    EXPECT_EQ(y_subprocess_get_successful(sp), c.ok);
    if (c.exit_status >= 0) {
      EXPECT_TRUE(y_subprocess_get_if_exited(sp));
      EXPECT_EQ(y_subprocess_get_exit_status(sp), c.exit_status);
    } else {
      EXPECT_TRUE(y_subprocess_get_if_signaled(sp));
      EXPECT_EQ(y_subprocess_get_term_sig(sp), SIGTERM);
    }
    if (c.message) {
      ASSERT_TRUE(error);
      EXPECT_STREQ(error->message, c.message);
    }
    y_subprocess_unref(sp);
  }
}

// A program that cannot be found is reported by the start call itself: no subprocess comes back,
// so there is nothing to wait for or unref.
TEST(Subprocess, MissingProgramFailsToStart) {
  YErrorHolder error;
  EXPECT_EQ(y_subprocess_new(Y_SUBPROCESS_FLAGS_STDOUT_SILENCE, error.out(),
                             "no-such-program-for-ylem", nullptr),
            nullptr);
  ASSERT_TRUE(error);
  EXPECT_TRUE(y_error_matches(error.get(), Y_SPAWN_ERROR, Y_SPAWN_ERROR_NOENT));
  EXPECT_STREQ(error->message,
               "Failed to execute child process “no-such-program-for-ylem” (No such file or "
               "directory)");
}

// The first script copies standard output to descriptor 3, because readlink's own output is sent
// to standard error and could not show where the silenced stream leads. In the second, one shared
// pipe keeps a, b and c in the order written and leaves err empty. The third shows that standard
// input is /dev/null when no flag asks for a pipe.
TEST(Subprocess, StreamFlags) {
  struct Case {
    YSubprocessFlags flags;
    const char *script;
    const char *out;
    const char *err;
  } cases[] = {
      {Y_SUBPROCESS_FLAGS_STDOUT_SILENCE | Y_SUBPROCESS_FLAGS_STDERR_PIPE,
       "echo lost; exec 3>&1; readlink /proc/self/fd/3 >&2", "", "/dev/null\n"},
      {Y_SUBPROCESS_FLAGS_STDOUT_PIPE | Y_SUBPROCESS_FLAGS_STDERR_MERGE,
       "echo a; echo b >&2; echo c", "a\nb\nc\n", ""},
      {Y_SUBPROCESS_FLAGS_STDOUT_PIPE | Y_SUBPROCESS_FLAGS_STDERR_SILENCE,
       "echo kept; echo dropped >&2; readlink /proc/self/fd/0", "kept\n/dev/null\n", ""},
  };
  for (const Case &c : cases) {
    YErrorHolder error;
    YSubprocess *sp = y_subprocess_new(c.flags, error.out(), "/bin/sh", "-c", c.script, nullptr);
    ASSERT_NE(sp, nullptr);
    std::string err;
    EXPECT_EQ(communicate(sp, {}, &err), c.out) << c.script;
    EXPECT_EQ(err, c.err) << c.script;
    EXPECT_TRUE(y_subprocess_get_successful(sp));
    y_subprocess_unref(sp);
  }
}

TEST(Subprocess, CommunicateMovesMoreThanAPipeHoldsBothWays) {
  // 1 << 20 is 1048576 bytes, above the usual 64 KiB of a Linux pipe. cat writes back while it
  // still reads, so sending everything before reading anything would leave both sides blocked.
  std::string input(1 << 20, 'x');
  // A newline every 97 bytes falls out of step with power-of-two buffer sizes, so blocks that were
  // swapped would change the text.
  for (size_t i = 0; i < input.size(); i += 97) input[i] = '\n';
  YSubprocess *sp = y_subprocess_new(Y_SUBPROCESS_FLAGS_STDIN_PIPE | Y_SUBPROCESS_FLAGS_STDOUT_PIPE,
                                     nullptr, "cat", nullptr);
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(communicate(sp, input), input);
  y_subprocess_unref(sp);
}

TEST(Subprocess, ForceExitKillsARunningChild) {
  YSubprocess *sp = y_subprocess_new(Y_SUBPROCESS_FLAGS_NONE, nullptr, "sleep", "30", nullptr);
  ASSERT_NE(sp, nullptr);
  y_subprocess_force_exit(sp);
  YErrorHolder error;
  // The wait is still needed after the kill: it collects the child and makes the signal number
  // available.
  EXPECT_FALSE(y_subprocess_wait_check(sp, error.out()));
  EXPECT_EQ(y_subprocess_get_term_sig(sp), SIGKILL);
  EXPECT_STREQ(error->message, "Child process killed by signal 9");
  y_subprocess_unref(sp);
}

// How the resource compiler strips blanks: the real xmllint, its output
// silenced, its status checked.
TEST(Subprocess, RunsXmllintToStripBlanks) {
  if (access("/usr/bin/xmllint", X_OK) != 0) GTEST_SKIP() << "xmllint is not installed";
  char pattern[] = "/tmp/subprocess-XXXXXX";
  // mkdtemp writes the final name over the X characters, so the pattern has to be a writable array
  // and not a string literal.
  std::filesystem::path dir = mkdtemp(pattern);
  std::string in = dir / "in.xml", out = dir / "out.xml";
  // The temporary stream closes at the end of the statement, which puts the text on disk before
  // xmllint starts.
  std::ofstream(in) << "<a>\n  <b>text</b>\n</a>\n";
  YErrorHolder error;
  YSubprocess *sp =
      y_subprocess_new(Y_SUBPROCESS_FLAGS_STDOUT_SILENCE, error.out(), "xmllint", "--nonet",
                       "--noblanks", "--output", out.c_str(), in.c_str(), nullptr);
  ASSERT_NE(sp, nullptr);
  EXPECT_TRUE(y_subprocess_wait_check(sp, error.out()));
  y_subprocess_unref(sp);
  std::stringstream got;
  got << std::ifstream(out).rdbuf();
  EXPECT_EQ(got.str(), "<?xml version=\"1.0\"?>\n<a><b>text</b></a>\n");
  std::ofstream(in) << "<a>";  // not well-formed
  sp = y_subprocess_new(Y_SUBPROCESS_FLAGS_STDOUT_SILENCE | Y_SUBPROCESS_FLAGS_STDERR_SILENCE,
                        error.out(), "xmllint", "--nonet", "--noblanks", "--output", out.c_str(),
                        in.c_str(), nullptr);
  ASSERT_NE(sp, nullptr);
  EXPECT_FALSE(y_subprocess_wait_check(sp, error.out()));
  // For a child that exited with a failure, the error's code is the exit status itself, here 1.
  EXPECT_TRUE(y_error_matches(error.get(), Y_SPAWN_EXIT_ERROR, 1));
  y_subprocess_unref(sp);
  std::filesystem::remove_all(dir);
}

}  // namespace
