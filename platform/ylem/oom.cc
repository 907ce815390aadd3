// What running out of memory does: abort, or end a tool with a message
// composed in advance.
#include "ylem/oom.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "ylem/i18n.h"
#include "ylem/log.h"

namespace {

// Composed while memory is still there: the handler itself allocates nothing.
std::string *exit_message = nullptr;

void write_all(const char *data, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, data, length);
    if (n <= 0) return;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

[[noreturn]] void exit_out_of_memory() {
  write_all(exit_message->data(), exit_message->size());
  // Standard output may hold a torn line; the status says the run failed.
  _exit(1);
}

}  // namespace

void y_exit_on_out_of_memory(const char *program) {
  if (exit_message) return;
  if (!program) program = y_get_prgname();
  exit_message =
      new std::string(std::string(program ? program : "ylem") + ": " + _("Out of memory") + "\n");
  std::set_new_handler(exit_out_of_memory);
}

void y_out_of_memory(std::size_t n) {
  if (exit_message) exit_out_of_memory();
  std::fprintf(stderr, "ylem: failed to allocate %zu bytes\n", n);
  std::abort();
}
