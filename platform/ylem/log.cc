// The logger: domains, levels, the default handler on standard error, fatal
// masks, precondition and assertion reports.
#include "ylem/log.h"

#include <cctype>
#include <cerrno>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ylem/output.h"

namespace {

// Formats messages, picks a handler for each by domain and level, and ends the process when the
// level is fatal. y_log and the precondition reports lead to y_logv, which reads the handler and
// mask tables under state_lock, releases it, and only then calls the handler. That order matters
// because the default handler and the functions that change the tables lock the same non-recursive
// mutex. Assertion reports bypass this path: they write straight to standard error and abort.
constexpr int kDefaultFatal = Y_LOG_FLAG_RECURSION | Y_LOG_LEVEL_ERROR;

struct DomainHandler {
  std::string domain;
  int levels;
  YLogFunc func;
  void *data;
  unsigned id;
};

struct DomainFatalMask {
  std::string domain;
  int mask;
};

// Applications may log from any thread and install handlers while others log.
std::mutex state_lock;
int always_fatal = kDefaultFatal;
YLogFunc default_func = y_log_default_handler;
void *default_data = nullptr;
std::vector<DomainHandler> handlers;  // the latest first
std::vector<DomainFatalMask> fatal_masks;
unsigned last_handler_id = 0;
// Nesting of handler calls on this thread. It is per thread so that a message logged while another
// thread is inside a handler does not count as recursion.
thread_local int depth = 0;
char *prgname = nullptr;
YAssertionHook assertion_hook = nullptr;

// A message without a domain belongs to the "" domain.
std::string domain_key(const char *domain) { return domain ? domain : ""; }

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
  // Spaces around both the list and the name make the search match whole names: "Net,Disk" becomes
  // " Net Disk ", which contains " Disk " but not " Dis ".
  std::string list = std::string(" ") + wanted + " ";
  for (char &c : list)
    if (c == ',' || c == ':') c = ' ';
  return list.find(std::string(" ") + domain + " ") != std::string::npos;
}

// Takes no lock itself: y_logv calls it with state_lock held. A domain's mask can only add to the
// always-fatal levels, not take one away.
int fatal_levels(const std::string &domain) {
  int mask = always_fatal;
  for (const DomainFatalMask &entry : fatal_masks)
    if (entry.domain == domain) mask |= entry.mask;
  return mask;
}

// C++ spellings that a precondition report shows the C way.
std::string c_spelling(const char *expr) {
  std::string text = expr;
  constexpr std::string_view kNull = "nullptr";
  for (size_t at = text.find(kNull); at != std::string::npos; at = text.find(kNull, at)) {
    auto is_word = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool whole = (at == 0 || !is_word(text[at - 1])) &&
                 (at + kNull.size() == text.size() || !is_word(text[at + kNull.size()]));
    // Whole words only: "p != nullptr" becomes "p != NULL", while "nullptr_t" stays. After a
    // replacement the search resumes at the same position, which still ends because NULL does not
    // contain the sought text.
    if (whole)
      text.replace(at, kNull.size(), "NULL");
    else
      at += kNull.size();
  }
  return text;
}

}  // namespace

YLogLevelFlags y_log_set_always_fatal(YLogLevelFlags fatal_mask) {
  std::lock_guard<std::mutex> hold(state_lock);
  int old = always_fatal;
  // Error stays fatal whatever the caller passes, so a mask of 0 is stored as Y_LOG_LEVEL_ERROR
  // alone.
  always_fatal = (fatal_mask & ~Y_LOG_FLAG_FATAL) | Y_LOG_LEVEL_ERROR;
  return static_cast<YLogLevelFlags>(old);
}

YLogLevelFlags y_log_set_fatal_mask(const char *log_domain, YLogLevelFlags fatal_mask) {
  std::string domain = domain_key(log_domain);
  int mask = fatal_mask & ~Y_LOG_FLAG_FATAL & ~Y_LOG_FLAG_RECURSION;
  std::lock_guard<std::mutex> hold(state_lock);
  for (DomainFatalMask &entry : fatal_masks)
    if (entry.domain == domain) {
      int old = entry.mask;
      entry.mask = mask;
      return static_cast<YLogLevelFlags>(old);
    }
  fatal_masks.push_back({domain, mask});
  return static_cast<YLogLevelFlags>(0);
}

unsigned y_log_set_handler(const char *log_domain, YLogLevelFlags log_levels, YLogFunc log_func,
                           void *user_data) {
  // Both checks come before the lock, because their report goes through y_logv, which locks
  // state_lock itself.
  y_return_val_if_fail(log_func != nullptr, 0);
  y_return_val_if_fail((log_levels & Y_LOG_LEVEL_MASK) != 0, 0);
  std::lock_guard<std::mutex> hold(state_lock);
  unsigned id = ++last_handler_id;
  handlers.insert(handlers.begin(),
                  {domain_key(log_domain), log_levels & Y_LOG_LEVEL_MASK, log_func, user_data, id});
  return id;
}

void y_log_remove_handler(const char *log_domain, unsigned handler_id) {
  std::string domain = domain_key(log_domain);
  {
    std::lock_guard<std::mutex> hold(state_lock);
    for (auto it = handlers.begin(); it != handlers.end(); ++it)
      if (it->id == handler_id && it->domain == domain) {
        handlers.erase(it);
        return;
      }
  }
  // Reported after the inner block has released state_lock; logging while holding it would
  // deadlock.
  y_critical("y_log_remove_handler: could not find handler %u for domain \"%s\"", handler_id,
             domain.c_str());
}

// A null func brings back the built-in handler and drops user_data. Only the old function is
// returned, not its data, so a caller that restores it must know the data itself.
YLogFunc y_log_set_default_handler(YLogFunc func, void *user_data) {
  std::lock_guard<std::mutex> hold(state_lock);
  YLogFunc old = default_func;
  default_func = func ? func : y_log_default_handler;
  default_data = func ? user_data : nullptr;
  return old;
}

void y_log_default_handler(const char *domain, YLogLevelFlags level, const char *message, void *) {
  // Info and debug messages are dropped unless YLEM_DEBUG asks for the domain, but a fatal one is
  // printed regardless, since the process is about to abort.
  if ((level & (Y_LOG_LEVEL_INFO | Y_LOG_LEVEL_DEBUG)) && !(level & Y_LOG_FLAG_FATAL) &&
      !debug_enabled(domain))
    return;
  std::string line = "(";
  {
    std::lock_guard<std::mutex> hold(state_lock);  // another thread may rename the program
    line += prgname ? prgname : "process";
  }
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
  std::string key = domain_key(domain);
  int flags = level;
  YLogFunc func;
  void *data;
  {
    std::lock_guard<std::mutex> hold(state_lock);
    if (flags & fatal_levels(key) & Y_LOG_LEVEL_MASK) flags |= Y_LOG_FLAG_FATAL;
    func = default_func;
    data = default_data;
    // The newest handler stands first, so the first match wins; levels it does not take fall to
    // older handlers of the domain, then to the default.
    for (const DomainHandler &handler : handlers)
      if (handler.domain == key && (handler.levels & flags & Y_LOG_LEVEL_MASK)) {
        func = handler.func;
        data = handler.data;
        break;
      }
  }
  // A handler that logs could otherwise call itself without end; the nested message goes to the
  // default handler instead.
  if (depth > 0) flags |= Y_LOG_FLAG_RECURSION;
  char *message = nullptr;
  if (vasprintf(&message, format, args) < 0) abort();
  ++depth;
  if (flags & Y_LOG_FLAG_RECURSION)
    y_log_default_handler(domain, static_cast<YLogLevelFlags>(flags), message, nullptr);
  else
    func(domain, static_cast<YLogLevelFlags>(flags), message, data);
  --depth;
  // The text lives only during the handler call; a handler that keeps it must copy it.
  free(message);
  // Aborts only after the handler has run, so that it still gets the fatal message.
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

void y__return_if_fail_warning(const char *domain, const char *func, const char *expr) {
  y_return_if_fail_warning(domain, func, expr ? c_spelling(expr).c_str() : nullptr);
}

void y_set_prgname(const char *name) {
  std::lock_guard<std::mutex> hold(state_lock);
  free(prgname);
  prgname = name ? strdup(name) : nullptr;
}

const char *y_get_prgname() { return prgname; }

void y_print(const char *format, ...) {
  va_list args;
  va_start(args, format);
  // errno is read at once, before va_end or fflush can change it; a flush error counts only if the
  // formatted write succeeded.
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
  // The hook gets the report without the line of asterisks, before anything is printed; if it
  // returns, the process still aborts.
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
