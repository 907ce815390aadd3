// The command table of ydbus and what comes from it: the top-level help,
// the dispatch on the command word and the list of commands offered for
// completion; and the completion protocol (ydbus complete LINE CURSOR)
// through which a shell asks for candidates.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ydbus-tool.h"
#include "ylem/command-table.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/shell.h"
#include "ylem/strfuncs.h"

namespace {

using CommandHandler = bool (*)(int *argc, char **argv[], bool request_completion,
                                const char *completion_cur, const char *completion_prev);

using Command = YCommand<CommandHandler>;

bool run_help(int *argc, char **argv[], bool request_completion, const char *, const char *);
bool run_complete(int *argc, char **argv[], bool request_completion, const char *, const char *);

// In the order of dispatch and of the completion list; the top-level help
// lists them by rank. Each command's own help comes from its options.
// "complete" is neither listed nor offered.
constexpr Command kCommandRows[] = {
    {"help", nullptr, nullptr, N_("Shows this information"), 0, kYCommandAnyWords, run_help, {}, 0},
    {"emit", nullptr, nullptr, N_("Emit a signal"), 0, kYCommandAnyWords, handle_emit, {}, 4},
    {"call",
     nullptr,
     nullptr,
     N_("Invoke a method on a remote object"),
     0,
     kYCommandAnyWords,
     handle_call,
     {},
     3},
    {"introspect",
     nullptr,
     nullptr,
     N_("Introspect a remote object"),
     0,
     kYCommandAnyWords,
     handle_introspect,
     {},
     1},
    {"monitor",
     nullptr,
     nullptr,
     N_("Monitor a remote object"),
     0,
     kYCommandAnyWords,
     handle_monitor,
     {},
     2},
    {"complete", nullptr, nullptr, nullptr, 4, 4, run_complete, {}, 0},
};
constexpr YCommandTable<CommandHandler> kCommands{kCommandRows};

void usage(int *argc, char **argv[], bool use_stdout) {
  YOptionContext *context = y_option_context_new(_("COMMAND"));
  y_option_context_set_help_enabled(context, FALSE);
  y_option_context_parse_strv(context, argv, nullptr);
  *argc = static_cast<int>(y_strv_length(*argv));

  std::string description = _("Commands:\n") + kCommands.summaries(12, " ");
  YCharPtr program_name(y_path_get_basename((*argv)[0]));
  description += y_str_printf(_("\nUse \"%s COMMAND --help\" to get help on each command.\n"),
                              program_name.get());
  y_option_context_set_description(context, description.c_str());

  YCharPtr help(y_option_context_get_help(context, FALSE, nullptr));
  if (use_stdout)
    y_print("%s", help.get());
  else
    y_printerr("%s", help.get());
  y_option_context_free(context);
}

const Command *find_command(const char *word, int n_args, bool request_completion) {
  const Command *command = kCommands.find(word, n_args);
  return command && (command->summary || !request_completion) ? command : nullptr;
}

// Runs the command named by word 1 of args; the exit status.
int dispatch(YStrvPtr args, bool request_completion, const char *completion_cur,
             const char *completion_prev) {
  int n_args = static_cast<int>(y_strv_length(args.get()));
  const char *word = n_args >= 2 ? args.get()[1] : nullptr;
  const Command *command = find_command(word, n_args, request_completion);
  if (!command) {
    if (request_completion) {
      for (const char *name : kCommands.completions()) y_print("%s \n", name);
      return 0;
    }
    y_printerr("Unknown command '%s'\n", word);
    char **raw = args.release();
    usage(&n_args, &raw, false);
    args.reset(raw);
    return 1;
  }
  // The handlers edit the vector in place and may replace it.
  char **raw = args.release();
  bool ok = command->run(&n_args, &raw, request_completion, completion_cur, completion_prev);
  args.reset(raw);
  return ok || request_completion ? 0 : 1;
}

bool run_help(int *argc, char **argv[], bool request_completion, const char *, const char *) {
  if (!request_completion) usage(argc, argv, true);
  return true;
}

bool run_complete(int *, char **argv[], bool, const char *, const char *) {
  CompletionRequest request;
  if (!completion_request_parse((*argv)[2], (*argv)[3], &request)) return false;
  dispatch(std::move(request.words), true, request.cur.get(), request.prev.get());
  return true;
}

// Reads CURSOR: digits only (an optional sign allowed), nothing after.
bool parse_cursor(const char *text, int *cursor) {
  char *end = nullptr;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (end == text || *end != '\0') return false;
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '+' || *p == '-') ++p;
  if (!y_ascii_isdigit(*p)) return false;
  if (errno == ERANGE || value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  *cursor = static_cast<int>(value);
  return true;
}

}  // namespace

char *pick_word_at(const char *s, int cursor, int *out_word_begins_at) {
  int len = static_cast<int>(strlen(s));
  if (len == 0) {
    if (out_word_begins_at) *out_word_begins_at = -1;
    return nullptr;
  }
  // The cursor may point anywhere; only positions inside the line are read.
  if (cursor < 0) cursor = 0;
  if (cursor > len) cursor = len;
  if (y_ascii_isspace(s[cursor]) && (cursor == 0 || y_ascii_isspace(s[cursor - 1]))) {
    if (out_word_begins_at) *out_word_begins_at = cursor;
    return y_strdup("");
  }
  while (cursor > 0 && !y_ascii_isspace(s[cursor - 1])) cursor--;
  int begin = cursor;
  int end = begin;
  while (s[end] != '\0' && !y_ascii_isspace(s[end])) end++;
  if (out_word_begins_at) *out_word_begins_at = begin;
  return y_strndup(s + begin, static_cast<size_t>(end - begin));
}

bool completion_request_parse(const char *line, const char *cursor_text,
                              CompletionRequest *request) {
  int cursor;
  if (!parse_cursor(cursor_text, &cursor)) return false;
  int split_argc;
  char **split_argv;
  if (!y_shell_parse_argv(line, &split_argc, &split_argv, nullptr)) return false;
  request->words.reset(split_argv);
  int begin = 0;
  request->cur.reset(pick_word_at(line, cursor, &begin));
  request->prev.reset();
  if (begin > 0) {
    int pos = begin - 1;
    while (pos >= 0 && y_ascii_isspace(line[pos])) pos--;
    if (pos >= 0) request->prev.reset(pick_word_at(line, pos, nullptr));
  }
  return true;
}

int ydbus_run(int argc, char **argv) {
  if (argc < 2) {
    YStrvPtr args(y_strdupv(argv));
    char **raw = args.release();
    usage(&argc, &raw, false);
    args.reset(raw);
    return 1;
  }
  // The handlers edit the vector: they get an owned copy.
  return dispatch(YStrvPtr(y_strdupv(argv)), false, nullptr, nullptr);
}
