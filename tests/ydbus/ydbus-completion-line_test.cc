// The completion line parser of the core, without a bus: the word under the
// cursor, the word before it, and the requests it refuses.
#include <gtest/gtest.h>

#include <string>

#include "ydbus-tool.h"

namespace {

// Table rows feed a line and a cursor position, given as text, to completion_request_parse and
// compare the filled CompletionRequest with the expected words. A missing previous word is a null
// pointer, which or_null turns into text, since a std::string cannot be built from null.
std::string or_null(const char *s) { return s ? s : "(null)"; }

TEST(YDBusCompletionLine, WordsAroundTheCursor) {
  struct {
    const char *line, *cursor, *cur, *prev;
    int words;
  } cases[] = {
      {"ydbus call --dest", "17", "--dest", "call", 3},
      {"ydbus call ", "11", "", "call", 2},
      {"ydbus call", "3", "ydbus", "(null)", 2},
      {"ydbus   call", "6", "", "ydbus", 2},
      {"ydbus call", "-5", "ydbus", "(null)", 2},
      {"ydbus call", "99999999999999", "call", "ydbus", 2},
      {"'a b' c", "7", "c", "b'", 2},
  };
  // Positions outside the line count as its start or end: -5 finds ydbus, the huge number finds
  // call. The last row has two words by quoting, yet its previous word is b', cut at the plain
  // space.
  for (const auto &c : cases) {
    CompletionRequest request;
    ASSERT_TRUE(completion_request_parse(c.line, c.cursor, &request)) << c.line;
    EXPECT_EQ(or_null(request.cur.get()), c.cur) << c.line << " @" << c.cursor;
    EXPECT_EQ(or_null(request.prev.get()), c.prev) << c.line << " @" << c.cursor;
    EXPECT_EQ(static_cast<int>(y_strv_length(request.words.get())), c.words) << c.line;
  }
}

TEST(YDBusCompletionLine, RefusedRequests) {
  struct {
    const char *line, *cursor;
  } cases[] = {
      {"ydbus call", ""},       {"ydbus call", "5x"}, {"ydbus call", " "}, {"ydbus call", "+"},
      {"ydbus call \"x", "13"}, {"ydbus 'open", "3"}, {"", "0"},           {"  ", "1"},
  };
  // An open quote refuses the whole line, even when the cursor (3) stands well before it.
  for (const auto &c : cases) {
    CompletionRequest request;
    EXPECT_FALSE(completion_request_parse(c.line, c.cursor, &request))
        << c.line << " @" << c.cursor;
  }
}

}  // namespace
