// Shell-style word splitting and quoting: quotes, backslashes and comments
// are understood; nothing is expanded or run.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

YQuark y_shell_error_quark();
#define Y_SHELL_ERROR (y_shell_error_quark())
enum YShellError {
  Y_SHELL_ERROR_BAD_QUOTING,
  Y_SHELL_ERROR_EMPTY_STRING,
  Y_SHELL_ERROR_FAILED,
};

// Splits a command line into words as a POSIX shell would before expansion:
// blanks (space, tab, newline) separate words; '...' keeps everything;
// "..." keeps everything but \\ \" \$ \` and backslash-newline; outside
// quotes a backslash keeps the next character and backslash-newline
// vanishes; '#' at the start of a word comments out the rest of the line.
// argv is null-terminated (y_strfreev); argcp and argvp may be null.
yboolean y_shell_parse_argv(const char *command_line, int *argcp, char ***argvp, YError **error);

// A single-quoted form that the shell reads back as exactly unquoted (y_free).
char *y_shell_quote(const char *unquoted);
// Removes the quoting of one word as the shell would (y_free); blanks stay.
char *y_shell_unquote(const char *quoted, YError **error);
