// Tests of file URIs made from command-line arguments and working directories.
#include "yio/file-uri.h"

#include <gtest/gtest.h>

#include <string>

#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

// Copies the URI into a std::string so that the C string and the file can be released before the
// comparison.
std::string uri_of(const char *arg, const char *cwd) {
  YFile *file = y_file_new_for_commandline_arg_and_cwd(arg, cwd);
  char *uri = y_file_get_uri(file);
  std::string result = uri;
  y_free(uri);
  y_object_unref(file);
  return result;
}

}  // namespace

// Covers path cleaning, escaping, and the choice between URI and path. "//abs//file/" loses its
// doubled and trailing slashes, and an empty word gives the directory itself.
TEST(FileUri, CommandLineArguments) {
  struct Case {
    const char *arg;
    const char *uri;
  } cases[] = {
      {"a.txt", "file:///home/u/a.txt"},
      {"./sub/../b.txt", "file:///home/u/b.txt"},
      {"../x", "file:///home/x"},
      {"/abs/file", "file:///abs/file"},
      {"//abs//file/", "file:///abs/file"},
      {"with space#1?.txt", "file:///home/u/with%20space%231%3F.txt"},
      {"100%", "file:///home/u/100%25"},
      {"caf\xc3\xa9", "file:///home/u/caf%C3%A9"},
      {"keep:@!$&'()*+,;=~-_.", "keep:@!$&'()*+,;=~-_."},  // has a scheme
      {"sub/keep@!$&'()*+,;=~", "file:///home/u/sub/keep@!$&'()*+,;=~"},
      {"tab\tand\"quote<>[]{}|\\^`",
       "file:///home/u/tab%09and%22quote%3C%3E%5B%5D%7B%7D%7C%5C%5E%60"},
      // URIs stay exactly as written, escapes and all.
      {"file:///etc/host%20s", "file:///etc/host%20s"},
      {"https://example.org/a b?q=1#f", "https://example.org/a b?q=1#f"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"x-scheme+v1.2:opaque", "x-scheme+v1.2:opaque"},
      {"x:caf\xc3\xa9", "x:caf\xc3\xa9"},
      {"x:bad\xff\xc3(", "x:bad%FF%C3("},
      // Not a scheme: a path that merely holds a colon.
      {"1abc:def", "file:///home/u/1abc:def"},
      {"-opt:x", "file:///home/u/-opt:x"},
      {"", "file:///home/u"},
  };
  // The fixed directory keeps the expected URIs independent of where the test runs, and the
  // streamed word shows which case failed.
  for (const Case &c : cases) EXPECT_EQ(uri_of(c.arg, "/home/u"), c.uri) << c.arg;
}

// The directory is not known in advance, so the expected path is built from y_get_current_dir().
TEST(FileUri, RelativeToTheCurrentDirectory) {
  char *cwd = y_get_current_dir();
  YFile *file = y_file_new_for_commandline_arg("a.txt");
  char *path = y_file_get_path(file);
  EXPECT_EQ(std::string(path), y_build_filename_str({cwd, "a.txt"}));
  char *uri = y_file_get_uri(file);
  EXPECT_EQ(std::string(uri), y_filename_to_uri_string(path));
  y_free(uri);
  y_free(path);
  y_object_unref(file);
  y_free(cwd);
}

// Null tells callers that the file has no local path.
TEST(FileUri, UriFilesHaveNoPath) {
  YFile *file = y_file_new_for_uri("https://example.org/");
  EXPECT_FALSE(file->is_native());
  EXPECT_EQ(y_file_get_path(file), nullptr);
  y_object_unref(file);
}

// "Z9+-.:rest" uses each kind of character that a scheme may hold. "a" ends before a colon, and
// "a_b:c" stops at the underscore, which is neither a scheme character nor a colon.
TEST(FileUri, SchemeTest) {
  EXPECT_TRUE(y_uri_has_scheme("a:"));
  EXPECT_TRUE(y_uri_has_scheme("Z9+-.:rest"));
  EXPECT_FALSE(y_uri_has_scheme("a"));
  EXPECT_FALSE(y_uri_has_scheme(":a"));
  EXPECT_FALSE(y_uri_has_scheme("a_b:c"));
  EXPECT_FALSE(y_uri_has_scheme("/a:b"));
}
