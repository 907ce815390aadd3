// Shell-style word splitting and quoting: nothing is expanded or run.
#include "ylem/shell.h"

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

YQuark y_shell_error_quark() {
  static YQuark q = y_quark_from_static_string("y-shell-error-quark");
  return q;
}

namespace {

// Carriage return is not a blank: a line ending in CR LF keeps the CR in its last word.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Returns false so that a caller can report and fail in one statement. at is a byte offset from 0
// while the message counts from 1: in "a 'bc" the quote at offset 2 is reported as character 3.
bool unclosed_quote(YError **error, std::string_view text, size_t at) {
  y_set_error(error, Y_SHELL_ERROR, Y_SHELL_ERROR_BAD_QUOTING,
              _("Text ended before the quotation mark %c at character %d was closed (the text "
                "was “%s”)"),
              text[at], static_cast<int>(at + 1), std::string(text).c_str());
  return false;
}

bool trailing_backslash(YError **error, std::string_view text) {
  y_set_error(error, Y_SHELL_ERROR, Y_SHELL_ERROR_BAD_QUOTING,
              _("Text ended just after a “\\” character (the text was “%s”)"),
              std::string(text).c_str());
  return false;
}

// Reads one word starting at i, removing its quoting. With split, an
// unquoted blank ends the word; otherwise blanks are kept.
bool read_word(std::string_view s, size_t &i, bool split, std::string &out, YError **error) {
  const size_t n = s.size();
  // Closing a quote does not end the word, so a'b'"c"d is read as abcd. On success i is left at
  // the end or on the blank that ended the word.
  while (i < n && !(split && is_blank(s[i]))) {
    char c = s[i];
    if (c == '\\') {
      if (i + 1 == n) return trailing_backslash(error, s);
      // A backslash before a newline joins the lines, so both characters are dropped.
      if (s[i + 1] != '\n') out += s[i + 1];
      i += 2;
    } else if (c == '\'') {
      // Nothing is special between single quotes, so the next one closes. For 'ab' at offset 0 it
      // is found at 3, and 3 - 0 - 1 = 2 characters are copied.
      size_t close = s.find('\'', i + 1);
      if (close == std::string_view::npos) return unclosed_quote(error, s, i);
      out.append(s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (c == '"') {
      // Keeps the position of the opening quote for the error message while i moves on.
      size_t open = i++;
      for (;;) {
        if (i == n) return unclosed_quote(error, s, open);
        char d = s[i];
        if (d == '"') {
          i++;
          break;
        }
        // Before any other character the backslash itself is kept. strchr would also match a NUL,
        // which cannot occur because both callers build the view from a C string. A backslash at
        // the very end goes to the other branch, and the next round reports the open quote.
        if (d == '\\' && i + 1 < n && std::strchr("\\\"$`\n", s[i + 1])) {
          if (s[i + 1] != '\n') out += s[i + 1];
          i += 2;
        } else {
          out += d;
          i++;
        }
      }
    } else {
      out += c;
      i++;
    }
  }
  return true;
}

bool split_words(std::string_view s, std::vector<std::string> &words, YError **error) {
  size_t i = 0;
  const size_t n = s.size();
  for (;;) {
    while (i < n) {
      if (is_blank(s[i])) {
        i++;
      } else if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
        i += 2;
      } else {
        break;
      }
    }
    if (i == n) return true;
    // Tested just where a word would start, so a#b stays one word.
    if (s[i] == '#') {
      size_t nl = s.find('\n', i);
      // Stops on the newline, which the blank loop then consumes.
      i = nl == std::string_view::npos ? n : nl;
      continue;
    }
    std::string word;
    if (!read_word(s, i, true, word, error)) return false;
    // Empty words are kept, so '' yields an empty argument.
    words.push_back(std::move(word));
  }
}

}  // namespace

yboolean y_shell_parse_argv(const char *command_line, int *argcp, char ***argvp, YError **error) {
  y_return_val_if_fail(command_line != nullptr, FALSE);
  std::vector<std::string> words;
  // Words are collected before anything is handed out, so a failure leaves argcp and argvp
  // untouched.
  if (!split_words(command_line, words, error)) return FALSE;
  if (words.empty()) {
    y_set_error_literal(error, Y_SHELL_ERROR, Y_SHELL_ERROR_EMPTY_STRING,
                        _("Text was empty (or contained only whitespace)"));
    return FALSE;
  }
  if (argcp) *argcp = static_cast<int>(words.size());
  if (argvp) {
    auto **argv = static_cast<char **>(y_malloc_n(words.size() + 1, sizeof(char *)));
    for (size_t k = 0; k < words.size(); k++) argv[k] = y_strdup(words[k].c_str());
    argv[words.size()] = nullptr;
    *argvp = argv;
  }
  return TRUE;
}

char *y_shell_quote(const char *unquoted) {
  y_return_val_if_fail(unquoted != nullptr, nullptr);
  std::string out = "'";
  for (const char *p = unquoted; *p; p++) {
    // A single quote cannot appear inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting reopened: it's becomes 'it'\''s'.
    if (*p == '\'')
      out += "'\\''";
    else
      out += *p;
  }
  out += "'";
  return y_strdup(out.c_str());
}

char *y_shell_unquote(const char *quoted, YError **error) {
  y_return_val_if_fail(quoted != nullptr, nullptr);
  std::string_view s = quoted;
  std::string out;
  size_t i = 0;
  // Without splitting, the whole text is read as one word; a '#' stays too, because comments are
  // handled in split_words.
  if (!read_word(s, i, false, out, error)) return nullptr;
  return y_strdup(out.c_str());
}
