// Tests of file name arithmetic, as tables of names.
#include "ylem/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "ylem/fileutils.h"

namespace {

// Separators collapse only where parts meet: "a//", "" and "//b//" give "a/b//", since the empty
// part is skipped and the trailing run of the last part is kept. A last part of separators alone
// adds just one, so "x" and "/" give "x/".
TEST(Path, BuildPathTable) {
  struct {
    const char *sep;
    std::vector<std::string_view> parts;
    const char *expect;
  } cases[] = {
      {"/", {"/org/app", "icons/a.png"}, "/org/app/icons/a.png"},
      {"/", {"/", "icons/a.png"}, "/icons/a.png"},
      {"/", {"a/", "/b", "c"}, "a/b/c"},
      {"/", {"a//", "", "//b//"}, "a/b//"},
      {"/", {"//a", "b"}, "//a/b"},
      {"/", {"x", "/"}, "x/"},
      {"/", {"/"}, "/"},
      {"/", {"", ""}, ""},
      {"/", {}, ""},
      {"::", {"a::", "::b"}, "a::b"},
      {"", {"a", "b"}, "ab"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(y_build_path_str(c.sep, c.parts), c.expect) << c.expect;
  }
  // The variadic forms find their end by the closing null, which every call must pass.
  YCharPtr joined(y_build_path("/", "/org/app", "icons/a.png", nullptr));
  EXPECT_STREQ(joined.get(), "/org/app/icons/a.png");
  YCharPtr file(y_build_filename("dir", "sub/", "f.xml", nullptr));
  EXPECT_STREQ(file.get(), "dir/sub/f.xml");
  EXPECT_EQ(y_build_filename_str({"/tmp/", "x"}), "/tmp/x");
}

// The two functions treat a trailing slash differently. For "/usr/lib/" the base name drops it
// first and gives "lib", while the directory is cut at that last slash and gives "/usr/lib".
TEST(Path, BasenameDirnameTable) {
  struct {
    const char *name, *base, *dir;
  } cases[] = {
      {"", ".", "."},        {"file", "file", "."},
      {"/", "/", "/"},       {"///", "/", "/"},
      {"/a", "a", "/"},      {"a/b", "b", "a"},
      {"a//b", "b", "a"},    {"/usr/lib/", "lib", "/usr/lib"},
      {"./x.c", "x.c", "."},
  };
  for (auto &c : cases) {
    YCharPtr base(y_path_get_basename(c.name));
    YCharPtr dir(y_path_get_dirname(c.name));
    EXPECT_STREQ(base.get(), c.base) << c.name;
    EXPECT_STREQ(dir.get(), c.dir) << c.name;
  }
  EXPECT_TRUE(y_path_is_absolute("/x"));
  EXPECT_FALSE(y_path_is_absolute("x/"));
}

// Two ".." against "/one/two/three" remove three and two, leaving "/one". An absolute name ignores
// relative_to.
TEST(Path, Canonicalize) {
  struct {
    const char *name, *relative_to, *expect;
  } cases[] = {
      {"/a/./b//c/../d", nullptr, "/a/b/d"},  {"/..", nullptr, "/"},
      {"x/../y", "/base/dir", "/base/dir/y"}, {"../..", "/one/two/three", "/one"},
      {"/abs", "/ignored", "/abs"},
  };
  for (auto &c : cases) {
    YCharPtr out(y_canonicalize_filename(c.name, c.relative_to));
    EXPECT_STREQ(out.get(), c.expect) << c.name;
  }
  YCharPtr cwd(y_get_current_dir());
  // "." adds no component, so the result is the current directory itself.
  YCharPtr here(y_canonicalize_filename(".", nullptr));
  EXPECT_STREQ(here.get(), cwd.get());
}

TEST(Path, FindProgramInPath) {
  char *dir = y_dir_make_tmp("path-test-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  std::string tool = y_build_filename_str({dir, "mytool"});
  std::string plain = y_build_filename_str({dir, "notexec"});
  ASSERT_TRUE(y_file_set_contents_full(tool.c_str(), "#!/bin/sh\n", -1, 0755, nullptr));
  ASSERT_TRUE(y_file_set_contents_full(plain.c_str(), "x", -1, 0644, nullptr));
  // A directory with mode 0755 also has its execute bits set, so the search has to check the file
  // type too.
  std::string sub = y_build_filename_str({dir, "subdir"});
  ASSERT_EQ(y_mkdir(sub.c_str(), 0755), 0);

  const char *old = getenv("PATH");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  // The first entry does not exist, so a match proves that the search goes on to the next one.
  setenv("PATH", (std::string("/nonexistent:") + dir).c_str(), 1);
  YCharPtr found(y_find_program_in_path("mytool"));
  EXPECT_STREQ(found.get(), tool.c_str());
  EXPECT_EQ(y_find_program_in_path("notexec"), nullptr);
  EXPECT_EQ(y_find_program_in_path("subdir"), nullptr);  // directories are not programs
  EXPECT_EQ(y_find_program_in_path("missing"), nullptr);
  // The full name contains separators, so it is checked directly and returned unchanged.
  YCharPtr direct(y_find_program_in_path(tool.c_str()));
  EXPECT_STREQ(direct.get(), tool.c_str());
  // Restored before the search for sh, which the temporary PATH does not contain.
  setenv("PATH", saved.c_str(), 1);
  YCharPtr sh(y_find_program_in_path("sh"));
  EXPECT_NE(sh, nullptr);

  // The directory must be empty before y_rmdir can remove it.
  y_unlink(tool.c_str());
  y_unlink(plain.c_str());
  y_rmdir(sub.c_str());
  y_rmdir(dir);
  y_free(dir);
}

}  // namespace
