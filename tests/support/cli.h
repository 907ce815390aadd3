// Helpers for tests that run the built tools as real processes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define YLEM_TEST_ADDRESS_SPACE_LIMIT 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define YLEM_TEST_ADDRESS_SPACE_LIMIT 0
#endif
#endif
#ifndef YLEM_TEST_ADDRESS_SPACE_LIMIT
#define YLEM_TEST_ADDRESS_SPACE_LIMIT 1
#endif

namespace cli {

// Whether a tool may run under an address-space limit (ulimit -v): the
// sanitizer reserves more than any useful limit.
constexpr bool kAddressSpaceCanBeLimited = YLEM_TEST_ADDRESS_SPACE_LIMIT;

struct Result {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output
  std::string err;  // standard error
};

struct Options {
  // Variables to set (a value) or remove (nullopt) in the child's environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string cwd;           // empty: the current directory
  std::string input;         // written to the child's standard input
  int timeout_seconds = 60;  // the child is killed after this long
};

// Full path of a built tool, e.g. tool("ysettings").
std::string tool(const std::string &name);

// This process's environment with options.env applied, as NAME=VALUE words.
std::vector<std::string> child_environment(const Options &options);

// Starts argv[0] (a path) with the given standard streams, in options.cwd
// with options.env applied; returns its pid.
pid_t start_child(const std::vector<std::string> &argv, const Options &options, int stdin_fd,
                  int stdout_fd, int stderr_fd);

// Runs argv[0] (a path) with the rest as arguments and waits for it.
Result run(const std::vector<std::string> &argv, const Options &options = {});

// Runs argv as run() does, under strace injecting the system-call fault
// `inject` (strace's -e inject= syntax, e.g. "getdents64:error=EIO:when=2"),
// for failures a test cannot cause otherwise.
Result run_with_fault(const std::string &inject, const std::vector<std::string> &argv,
                      const Options &options = {});

// Everything written into the FIFO at `path` while `writer` runs (it runs
// the program that writes there). The FIFO is held open for reading from
// before the writer starts until it returns, so neither side can wait for
// the other for ever: a program that never opens the FIFO, or opens it and
// writes nothing, gives "".
std::string read_fifo_during(const std::string &path, const std::function<void()> &writer);

// A fresh directory under $TMPDIR (or /tmp), removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &content);
bool file_exists(const std::string &path);

}  // namespace cli
