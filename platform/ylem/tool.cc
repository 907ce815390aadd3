// Start-up of the suite's programs: memory, file size limit, interrupted writes.
#include "ylem/tool.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ylem/oom.h"

namespace {

// Writes all of buf to the descriptor in the cookie; a short count tells
// stdio that the write failed, with errno saying why.
ssize_t write_retrying(void *cookie, const char *buf, size_t size) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A stream on fd with the given buffering and buffer size.
FILE *retrying_stream(int fd, int buffering, size_t size) {
  cookie_io_functions_t io = {nullptr, write_retrying, nullptr, nullptr};
  FILE *f = fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "w", io);
  if (f) setvbuf(f, nullptr, buffering, size);
  return f;
}

}  // namespace

void y_tool_init(const char *program) {
  y_exit_on_out_of_memory(program);
  signal(SIGXFSZ, SIG_IGN);
  // Nothing was written yet, so nothing is lost by switching streams.
  fflush(stdout);
  // A terminal keeps its line buffering, as someone reads it as it comes;
  // elsewhere a large output goes out in few writes.
  bool terminal = isatty(STDOUT_FILENO);
  if (FILE *out =
          retrying_stream(STDOUT_FILENO, terminal ? _IOLBF : _IOFBF, terminal ? BUFSIZ : 64 * 1024))
    stdout = out;
  if (FILE *err = retrying_stream(STDERR_FILENO, _IONBF, BUFSIZ)) stderr = err;
}
