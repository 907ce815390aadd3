// Tests of shell word splitting and quoting.
#include "ylem/shell.h"

#include "ylem/error.h"
#include "ylem/strfuncs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes ownership of a string returned by the functions under test. Null becomes "<null>", so an
// unexpected failure shows up as a mismatch instead of constructing a std::string from null.
std::string take(char *s) {
  std::string out = s ? s : "<null>";
  y_free(s);
  return out;
}

TEST(Shell, ParseArgvSplitsLikeTheShell) {
  struct Case {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
      {"ydbus call --dest", {"ydbus", "call", "--dest"}},
      {"  a \t b\n c  ", {"a", "b", "c"}},
      {"'single  quoted' \"double  quoted\"", {"single  quoted", "double  quoted"}},
      {"a'b'\"c\"d", {"abcd"}},
      {"'' \"\"", {"", ""}},
      {"'no \\escape \"here\"'", {"no \\escape \"here\""}},
      {"\"\\\\ \\\" \\$ \\` \\n \\a\"", {"\\ \" $ ` \\n \\a"}},
      {"back\\ slash \\'q\\' \\\\", {"back slash", "'q'", "\\"}},
      {"con\\\ntinued next\\\n line", {"continued", "next", "line"}},
      {"\"in \\\nquotes\"", {"in quotes"}},
      {"a # comment 'unclosed\nb", {"a", "b"}},
      {"a#not-a-comment '#' \\#x", {"a#not-a-comment", "#", "#x"}},
      {"$HOME `cmd` a;b|c&", {"$HOME", "`cmd`", "a;b|c&"}},
      {"'it'\\''s'", {"it's"}},
      {"caf\xc3\xa9 \"\xe2\x82\xac\"", {"caf\xc3\xa9", "\xe2\x82\xac"}},
  };
  // The cases are C++ literals, so one layer of backslashes belongs to the compiler:
  // "con\\\ntinued" is con, a backslash, a newline and tinued, which reads as continued.
  for (const Case &c : cases) {
    int argc = -1;
    char **argv = nullptr;
    YErrorHolder error;
    // Asserted, since the checks after it read argc entries from argv.
    ASSERT_TRUE(y_shell_parse_argv(c.line, &argc, &argv, error.out()))
        << c.line << ": " << error->message;
    std::vector<std::string> got(argv, argv + argc);
    // The slot after the last word must hold the terminator that y_strfreev relies on.
    EXPECT_EQ(argv[argc], nullptr);
    EXPECT_EQ(got, c.words) << c.line;
    y_strfreev(argv);
  }
}

TEST(Shell, ParseArgvErrors) {
  struct Case {
    const char *line;
    int code;
    const char *message;
  } cases[] = {
      {"", Y_SHELL_ERROR_EMPTY_STRING, "Text was empty (or contained only whitespace)"},
      {" \t\n ", Y_SHELL_ERROR_EMPTY_STRING, "Text was empty"},
      {"# only a comment", Y_SHELL_ERROR_EMPTY_STRING, "Text was empty"},
      {"a 'bc", Y_SHELL_ERROR_BAD_QUOTING,
       "Text ended before the quotation mark ' at character 3 was closed (the text was “a 'bc”)"},
      {"x \"y \\\"", Y_SHELL_ERROR_BAD_QUOTING, "quotation mark \" at character 3 was closed"},
      {"end\\", Y_SHELL_ERROR_BAD_QUOTING, "Text ended just after a “\\” character"},
  };
  for (const Case &c : cases) {
    // An arbitrary value that must survive: a failed parse may not touch either output.
    int argc = 7;
    char **argv = nullptr;
    YErrorHolder error;
    EXPECT_FALSE(y_shell_parse_argv(c.line, &argc, &argv, error.out())) << c.line;
    // Asserted because the message is read through error below.
    ASSERT_TRUE(error) << c.line;
    EXPECT_TRUE(y_error_matches(error.get(), Y_SHELL_ERROR, c.code)) << c.line;
    // A substring match, so a row can give just the telling part of a message.
    EXPECT_NE(std::string(error->message).find(c.message), std::string::npos) << error->message;
    EXPECT_EQ(argv, nullptr);
    EXPECT_EQ(argc, 7);
  }
}

TEST(Shell, QuoteAndUnquoteAreInverse) {
  // Covers what quoting can get wrong: nothing at all, blanks, single quotes in a row, the
  // characters special inside double quotes, a newline, and a '#' that would start a comment if
  // bare.
  const char *texts[] = {"", "plain", "two words", "it's", "'''", "a\\b\"c$d`e\nf", "#x", "\t"};
  for (const char *t : texts) {
    std::string quoted = take(y_shell_quote(t));
    EXPECT_EQ(take(y_shell_unquote(quoted.c_str(), nullptr)), t) << quoted;
    char **argv = nullptr;
    int argc = 0;
    // The text is read back as the second word of a command line too, so an empty text must still
    // count as an argument and give argc 2.
    ASSERT_TRUE(y_shell_parse_argv(("cmd " + quoted).c_str(), &argc, &argv, nullptr)) << quoted;
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(std::string(argv[1]), t);
    y_strfreev(argv);
  }
  EXPECT_EQ(take(y_shell_quote("it's")), "'it'\\''s'");
  // Input that y_shell_quote would not produce: bare blanks stay, quoted and bare parts join, and
  // a backslash outside quotes keeps the next character, so \n is the letter n.
  struct Case {
    const char *quoted, *unquoted;
  } cases[] = {
      {"a b", "a b"},
      {"\"x \\$y\" 'z'", "x $y z"},
      {"\\n\\\nq", "nq"},
  };
  for (const Case &c : cases) EXPECT_EQ(take(y_shell_unquote(c.quoted, nullptr)), c.unquoted);
  YErrorHolder error;
  // A failure gives null as well as the error, so there is nothing to free.
  EXPECT_EQ(y_shell_unquote("\"open", error.out()), nullptr);
  EXPECT_TRUE(y_error_matches(error.get(), Y_SHELL_ERROR, Y_SHELL_ERROR_BAD_QUOTING));
}

}  // namespace
