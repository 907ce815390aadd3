// yobject-query against the platform's real type registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace {

cli::Result query(const std::vector<std::string> &args) {
  std::vector<std::string> argv{cli::tool("yobject-query")};
  argv.insert(argv.end(), args.begin(), args.end());
  return cli::run(argv);
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

const char kUsageFirstLine[] =
    "usage: yobject-query <qualifier> [-r <type>] [-{i|b} \"\"] [-s #] [-{h|x|y}]\n";

}  // namespace

TEST(YObjectQuery, UsageCases) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 1},              // no qualifier
      {{"tree", "-h"}, 0},  // help after a qualifier wins, no tree
      {{"--help"}, 0},
      {{"-x", "tree"}, 1},  // unknown word ends the scan
      {{"tree", "bogus"}, 1},
  };
  for (const auto &c : cases) {
    cli::Result r = query(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(kUsageFirstLine, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("       tree     print type tree\n"), std::string::npos);
  }
}

TEST(YObjectQuery, TreeConnectorsAndPadding) {
  // The settings backends form a two-level subtree with two leaves.
  cli::Result r = query({"tree", "-r", "YSettingsBackend"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            " YSettingsBackend\n"
            "  |\n"
            "  +YKeyfileSettingsBackend\n"
            "  |\n"
            "  `YMemorySettingsBackend\n");

  // A wide increment pads short names with underscores and indents children.
  r = query({"tree", "-r", "YSettingsBackend", "-i", "0123456789012345678901234", "-s", "0"});
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> l = lines(r.out);
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], " YSettingsBackend" + std::string(25 - 16 + 1, '_'));
  // Children sit behind the root's connector column and one increment.
  EXPECT_EQ(l[1], std::string(1 + 25, ' ') + "+YKeyfileSettingsBackend___");
  EXPECT_EQ(l[2], std::string(1 + 25, ' ') + "`YMemorySettingsBackend____");
}

TEST(YObjectQuery, Options) {
  // -n: only the root line.
  EXPECT_EQ(query({"tree", "-n"}).out, " YObject\n");
  // -s 3: three connector lines above every non-root node.
  std::string three = query({"tree", "-r", "YSettingsBackend", "-s", "3", "-n"}).out;
  EXPECT_EQ(three, " YSettingsBackend\n");
  three = query({"tree", "-r", "YSettingsBackend", "-s", "3"}).out;
  EXPECT_EQ(three.find("  |\n  |\n  |\n  +YKeyfile"), 18u) << three;
  // -s with a negative count reads no digits: no connector lines.
  EXPECT_EQ(query({"tree", "-r", "YSettingsBackend", "-s", "-2"}).out.find('|'), std::string::npos);
  // -b: every line starts with the base indentation.
  for (const std::string &line : lines(query({"tree", "-b", ">>"}).out))
    EXPECT_EQ(line.substr(0, 2), ">>");
  // -r with an unknown name prints nothing, status 0; -r at the end is ignored.
  cli::Result unknown = query({"tree", "-r", "NoSuchType"});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(query({"tree", "-n", "-r"}).out, " YObject\n");
}

TEST(YObjectQuery, FundamentalRoots) {
  cli::Result r = query({"froots", "-n"});
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> l = lines(r.out);
  ASSERT_GE(l.size(), 40u);
  // Each fundamental type is its own tree: a connector line, then a backquote.
  EXPECT_EQ(l[0], "|");
  EXPECT_EQ(l[1], "`void");
  for (size_t i = 0; i + 1 < l.size(); i += 2) {
    EXPECT_EQ(l[i], "|");
    EXPECT_EQ(l[i + 1][0], '`');
  }
  EXPECT_NE(r.out.find("`YObject\n"), std::string::npos);
  // Both qualifiers: the tree comes first.
  cli::Result both = query({"froots", "tree", "-n"});
  EXPECT_EQ(both.out.rfind(" YObject\n|\n`void\n", 0), 0u);
}

TEST(YObjectQuery, LostOutputFails) {
  // Each row: the arguments, and the stream that goes to a full device.
  if (!cli::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    std::string args;
    std::string redirect;
    std::string err;
  } cases[] = {
      {"tree", ">/dev/full", "Failed to write to standard output: No space left on device\n"},
      {"froots", ">/dev/full", "Failed to write to standard output: No space left on device\n"},
      {"-h", "2>/dev/full", ""},
      {"", "2>/dev/full", ""},
  };
  for (const auto &c : cases) {
    cli::Result r = cli::run(
        {"/bin/sh", "-c", "exec \"$0\" " + c.args + " " + c.redirect, cli::tool("yobject-query")});
    EXPECT_EQ(r.status, 1) << c.args << " " << c.redirect;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}
