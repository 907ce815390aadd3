// ydbus: a command-line client of the D-Bus message bus. The entry point,
// the top-level help and the completion protocol (ydbus complete LINE
// CURSOR) through which a shell asks for candidates.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ydbus-tool.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/shell.h"
#include "ylem/strfuncs.h"

namespace {

void usage(int *argc, char **argv[], bool use_stdout) {
  YOptionContext *context = y_option_context_new(_("COMMAND"));
  y_option_context_set_help_enabled(context, FALSE);
  y_option_context_parse_strv(context, argv, nullptr);
  *argc = static_cast<int>(y_strv_length(*argv));
  char *program_name = y_path_get_basename((*argv)[0]);
  char *description = y_strdup_printf(
      _("Commands:\n"
        "  help         Shows this information\n"
        "  introspect   Introspect a remote object\n"
        "  monitor      Monitor a remote object\n"
        "  call         Invoke a method on a remote object\n"
        "  emit         Emit a signal\n"
        "\n"
        "Use \"%s COMMAND --help\" to get help on each command.\n"),
      program_name);
  y_free(program_name);
  y_option_context_set_description(context, description);
  y_free(description);
  char *help = y_option_context_get_help(context, FALSE, nullptr);
  if (use_stdout)
    y_print("%s", help);
  else
    y_printerr("%s", help);
  y_free(help);
  y_option_context_free(context);
}

// The word of s under the cursor; see the completion protocol.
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

char **copy_argv(int argc, char **argv) {
  char **copy = static_cast<char **>(y_malloc0_n(static_cast<size_t>(argc) + 1, sizeof(char *)));
  for (int i = 0; i < argc; ++i) copy[i] = y_strdup(argv[i]);
  return copy;
}

}  // namespace

int main(int argc, char *argv[]) {
  y_i18n_init();
  int ret = 1;
  bool completion_mode = false;
  char *completion_cur = nullptr;
  char *completion_prev = nullptr;

  // The handlers edit the vector: they get an owned copy.
  char **args = copy_argv(argc, argv);
  int n_args = argc;

  if (n_args < 2) {
    usage(&n_args, &args, false);
    y_strfreev(args);
    return 1;
  }

again:
  const char *command = n_args >= 2 ? args[1] : nullptr;
  if (command && strcmp(command, "help") == 0) {
    if (!completion_mode) {
      usage(&n_args, &args, true);
      ret = 0;
    }
  } else if (command && strcmp(command, "emit") == 0) {
    if (handle_emit(&n_args, &args, completion_mode, completion_cur, completion_prev)) ret = 0;
  } else if (command && strcmp(command, "call") == 0) {
    if (handle_call(&n_args, &args, completion_mode, completion_cur, completion_prev)) ret = 0;
  } else if (command && strcmp(command, "introspect") == 0) {
    if (handle_introspect(&n_args, &args, completion_mode, completion_cur, completion_prev))
      ret = 0;
  } else if (command && strcmp(command, "monitor") == 0) {
    if (handle_monitor(&n_args, &args, completion_mode, completion_cur, completion_prev))
      ret = 0;
  } else if (command && strcmp(command, "complete") == 0 && n_args == 4 && !completion_mode) {
    const char *completion_line = args[2];
    int completion_point;
    if (!parse_cursor(args[3], &completion_point)) goto out;
    int split_argc;
    char **split_argv;
    if (!y_shell_parse_argv(completion_line, &split_argc, &split_argv, nullptr)) goto out;
    int begin = 0;
    completion_cur = pick_word_at(completion_line, completion_point, &begin);
    completion_prev = nullptr;
    if (begin > 0) {
      int pos = begin - 1;
      while (pos >= 0 && y_ascii_isspace(completion_line[pos])) pos--;
      if (pos >= 0) completion_prev = pick_word_at(completion_line, pos, nullptr);
    }
    y_strfreev(args);
    args = split_argv;
    n_args = split_argc;
    ret = 0;
    completion_mode = true;
    goto again;
  } else {
    if (completion_mode) {
      y_print("help \nemit \ncall \nintrospect \nmonitor \n");
      ret = 0;
    } else {
      y_printerr("Unknown command '%s'\n", command);
      usage(&n_args, &args, false);
      ret = 1;
    }
  }

out:
  if (completion_mode) ret = 0;
  y_free(completion_cur);
  y_free(completion_prev);
  y_strfreev(args);
  return ret;
}
