// The logger: domains, levels, the default handler on standard error, fatal
// masks, precondition and assertion reports.
#include "ylem/log.h"

#include <cerrno>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ylem/output.h"

namespace {

constexpr int kDefaultFatal = Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR;

int always_fatal = kDefaultFatal;
YLogFunc handler = y_log_default_handler;
void *handler_data = nullptr;
thread_local int depth = 0;
const char *prgname = nullptr;
YAssertionHook assertion_hook = nullptr;

const char *level_name(int level) {
  if (level & Y_LOG_LEVEL_ERROR) return "ERROR";
  if (level & Y_LOG_LEVEL_CRITICAL) return "CRITICAL";
  if (level & Y_LOG_LEVEL_WARNING) return "WARNING";
  if (level & Y_LOG_LEVEL_MESSAGE) return "Message";
  if (level & Y_LOG_LEVEL_INFO) return "INFO";
  return "DEBUG";
}

bool debug_enabled(const char *domain) {
  const char *wanted = getenv("YLEM_DEBUG");
  if (!wanted) return false;
  if (strcmp(wanted, "all") == 0) return true;
  if (!domain) return false;
  std::string list = std::string(" ") + wanted + " ";
  for (char &c : list)
    if (c == ',' || c == ':') c = ' ';
  return list.find(std::string(" ") + domain + " ") != std::string::npos;
}

}  // namespace

YLogLevelFlags y_log_set_always_fatal(YLogLevelFlags fatal_mask) {
  int old = always_fatal;
  always_fatal = (fatal_mask & ~Y_LOG_FLAG_FATAL) | Y_LOG_LEVEL_ERROR;
  return static_cast<YLogLevelFlags>(old);
}

void y_log_set_default_handler(YLogFunc func, void *user_data) {
  handler = func ? func : y_log_default_handler;
  handler_data = func ? user_data : nullptr;
}

void y_log_default_handler(const char *domain, YLogLevelFlags level, const char *message, void *) {
  if ((level & (Y_LOG_LEVEL_INFO | Y_LOG_LEVEL_DEBUG)) && !(level & Y_LOG_FLAG_FATAL) &&
      !debug_enabled(domain))
    return;
  std::string line = "(";
  line += prgname ? prgname : "process";
  line += ":" + std::to_string(getpid()) + "): ";
  if (domain && *domain) line += std::string(domain) + "-";
  line += level_name(level);
  line += " **: ";
  line += message ? message : "(NULL) message";
  line += "\n";
  fflush(stdout);
  fputs(line.c_str(), stderr);
  fflush(stderr);
}

void y_logv(const char *domain, YLogLevelFlags level, const char *format, va_list args) {
  int flags = level;
  if (flags & always_fatal & Y_LOG_LEVEL_MASK) flags |= Y_LOG_FLAG_FATAL;
  if (depth > 0) flags |= Y_LOG_FLAG_RECURSION;
  char *message = nullptr;
  if (vasprintf(&message, format, args) < 0) abort();
  ++depth;
  if (flags & Y_LOG_FLAG_RECURSION)
    y_log_default_handler(domain, static_cast<YLogLevelFlags>(flags), message, nullptr);
  else
    handler(domain, static_cast<YLogLevelFlags>(flags), message, handler_data);
  --depth;
  free(message);
  if (flags & Y_LOG_FLAG_FATAL) abort();
}

void y_log(const char *domain, YLogLevelFlags level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  y_logv(domain, level, format, args);
  va_end(args);
}

void y_return_if_fail_warning(const char *domain, const char *func, const char *expr) {
  y_log(domain, Y_LOG_LEVEL_CRITICAL, "%s: assertion '%s' failed", func ? func : "?",
        expr ? expr : "?");
}

void y_set_prgname(const char *name) {
  free(const_cast<char *>(prgname));
  prgname = name ? strdup(name) : nullptr;
}

const char *y_get_prgname() { return prgname; }

void y_print(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int err = vfprintf(stdout, format, args) < 0 ? errno : 0;
  va_end(args);
  if (fflush(stdout) != 0 && !err) err = errno;
  if (err) y_stdout_note_failure(err);
}

void y_printerr(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fflush(stderr);
}

void y_assertion_set_hook(YAssertionHook hook) { assertion_hook = hook; }

void y_assertion_message(const char *domain, const char *file, int line, const char *func,
                         const char *message) {
  std::string report;
  if (domain && *domain) report += std::string(domain) + ":";
  report += std::string("ERROR:") + (file ? file : "?") + ":" + std::to_string(line) + ":" +
            (func ? func : "?") + ": " + (message ? message : "");
  if (assertion_hook) assertion_hook(report.c_str());
  fflush(stdout);
  fprintf(stderr, "**\n%s\n", report.c_str());
  fflush(stderr);
  abort();
}

void y_assertion_message_expr(const char *domain, const char *file, int line, const char *func,
                              const char *expr) {
  std::string message = expr ? std::string("assertion failed: (") + expr + ")"
                             : std::string("code should not be reached");
  y_assertion_message(domain, file, line, func, message.c_str());
}
