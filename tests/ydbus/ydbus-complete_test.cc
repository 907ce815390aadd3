// The completion protocol: ydbus complete LINE CURSOR. The bash script that
// drives it is tested with the other scripts, in tests/completion.
#include <gtest/gtest.h>

#include <algorithm>

#include "service-fixture.h"

namespace {

// Candidates one per line, in sorted order (sd-bus lists children in an
// order of its own).
std::string sorted(const std::string &lines) {
  // Each piece keeps its newline, so joining the sorted pieces gives the same format back: "b \na
  // \n" becomes "a \nb \n". Text after the last newline is dropped.
  std::vector<std::string> v;
  size_t start = 0;
  for (size_t nl; (nl = lines.find('\n', start)) != std::string::npos; start = nl + 1)
    v.push_back(lines.substr(start, nl + 1 - start));
  std::sort(v.begin(), v.end());
  std::string out;
  for (const auto &l : v) out += l;
  return out;
}

class YDBusComplete : public ServiceTest {
 protected:
  // The unique name differs from run to run, so it is kept for the test that completes names
  // starting with a colon.
  void SetUp() override { unique = start_service(); }
  std::string unique;
};

TEST_F(YDBusComplete, CommandsAndEndpoints) {
  // A candidate ends in a space when the word is finished; unix: and its like have none, as the
  // address goes on. The typed word does not filter the list: "ydbus complete" gets every command,
  // and narrowing is left to the caller. Options already on the line are not offered again, so -r
  // removes --recurse.
  struct {
    std::string line;
    const char *out;
  } cases[] = {
      {"ydbus ", "help \nemit \ncall \nintrospect \nmonitor \n"},
      {"ydbus", "help \nemit \ncall \nintrospect \nmonitor \n"},
      {"ydbus complete", "help \nemit \ncall \nintrospect \nmonitor \n"},
      {"ydbus help", ""},
      {"ydbus call ", "--system \n--session \n--address \n"},
      {"ydbus monitor ", "--system \n--session \n--address \n"},
      {"ydbus emit --address ", "unix:\ntcp:\nnonce-tcp:\n"},
      {"ydbus emit --session ", ""},
      {"ydbus call --session ", "--dest \n"},
      {"ydbus call --session --dest org.example.Svc ", "--object-path \n"},
      {"ydbus call --session --dest org.example.Svc --object-path /org/example/Obj ",
       "--method \n"},
      {"ydbus call --session --dest org.example.Svc --object-path /org/example/Obj --method "
       "org.example.Iface.Ping ",
       ""},
      {"ydbus introspect --session --dest org.example.Svc --object-path /org/example/Obj ",
       "--recurse \n--only-properties \n"},
      {"ydbus introspect --session --dest org.example.Svc --object-path /org/example/Obj -r ",
       "--only-properties \n"},
      {"ydbus introspect --session --dest org.example.Svc --object-path /a --unknown ",
       "--recurse \n--only-properties \n"},
      {"ydbus monitor --session ", "--dest \n"},
      {"ydbus monitor --session --dest org.example.Svc ", "--object-path \n"},
      {"ydbus monitor --session --dest org.example.Svc --object-path /org/example/Obj ", ""},
  };
  for (const auto &c : cases) {
    cli::Result r = complete(c.line);
    EXPECT_EQ(r.status, 0) << c.line;
    EXPECT_EQ(r.out, c.out) << c.line;
  }
}

TEST_F(YDBusComplete, NamesPathsAndMethods) {
  cli::Result names = complete("ydbus call --session --dest ");
  EXPECT_EQ(names.status, 0);
  EXPECT_EQ(names.out, "org.example.Svc \norg.freedesktop.DBus \n");
  // org.freedesktop.DBus is still listed, though it does not start with org.ex. Only a leading
  // colon changes the answer, to unique names.
  cli::Result partial = complete("ydbus call --session --dest org.ex");
  EXPECT_EQ(partial.out, names.out);
  cli::Result with_unique = complete("ydbus monitor --session --dest :");
  EXPECT_NE(with_unique.out.find(unique + " \n"), std::string::npos) << with_unique.out;
  EXPECT_EQ(with_unique.out.rfind(":", 0), 0u);

  const std::string dest = "ydbus introspect --session --dest org.example.Svc --object-path ";
  // sd-bus gives every path its standard interfaces, so every level is listed.
  const char from_root[] = "/ \n/org \n/org/example \n";
  const char below_obj[] =
      "/org/example/Obj \n/org/example/Obj/Child1 \n/org/example/Obj/Child2 \n";
  EXPECT_EQ(sorted(complete(dest).out), std::string(from_root) + below_obj);
  // The listing starts at the last complete element of the typed path: /or starts from /, and
  // /org/example/Obj/Ch from /org/example/Obj. Child1 has no children, so Child1/x yields Child1
  // alone.
  EXPECT_EQ(sorted(complete(dest + "/or").out), sorted(complete(dest).out));
  EXPECT_EQ(sorted(complete(dest + "/org/example/Obj/Ch").out), below_obj);
  EXPECT_EQ(complete(dest + "/org/example/Obj/Child1/x").out, "/org/example/Obj/Child1 \n");

  // A peer with children without end: the listing stops, deep down.
  cli::Result loop = complete(dest + "/org/example/Loop/D");
  EXPECT_EQ(loop.status, 0);
  std::string deepest = "/org/example/Loop";
  // The error names the path at which the walk gives up, 65 levels below Loop. What was found on
  // the way is still printed, and the status stays 0.
  for (int i = 0; i < 65; ++i) deepest += "/Deeper";
  std::string last = "Error: " + deepest + " is nested too deeply\n";
  // Without this check the subtraction below would wrap around on a shorter stderr and compare
  // would throw.
  ASSERT_GE(loop.err.size(), last.size());
  EXPECT_TRUE(loop.err.compare(loop.err.size() - last.size(), last.size(), last) == 0);
  EXPECT_EQ(loop.out.rfind("/org/example/Loop \n/org/example/Loop/Deeper \n", 0), 0u);

  std::string line =
      "ydbus call --session --dest org.example.Svc --object-path "
      "/org/example/Obj --method ";
  // 84 is the length of the line, so the cursor is at its end, just as complete() would put it.
  cli::Result methods = ydbus({"complete", line, "84"});
  EXPECT_EQ(methods.status, 0);
  for (const char *m : {"org.example.Iface.Ping \n", "org.example.Iface.Nothing \n",
                        "org.freedesktop.DBus.Introspectable.Introspect \n"})
    EXPECT_NE(methods.out.find(m), std::string::npos) << m << methods.out;
  EXPECT_EQ(complete(line + "org.example.Iface.P").out, methods.out);
}

TEST_F(YDBusComplete, WordUnderTheCursor) {
  // A cursor inside the line completes the word it is in: here the value of --dest.
  std::string line = "ydbus call --session --dest org.ex --object-path /x";
  // The cursor lands at offset 34, right after org.ex, so the words behind it must not matter.
  cli::Result r = ydbus({"complete", line, std::to_string(line.find(" --object-path"))});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "org.example.Svc \norg.freedesktop.DBus \n");
  // A cursor beyond the six characters of the line counts as its end.
  cli::Result far = ydbus({"complete", "ydbus ", "1000"});
  EXPECT_EQ(far.status, 0);
  EXPECT_EQ(far.out, "help \nemit \ncall \nintrospect \nmonitor \n");
}

// An unclosed quote, an empty cursor and a cursor that is not wholly a number must all fail with
// nothing on stdout, where the caller would take any text for candidates.
TEST_F(YDBusComplete, BadRequestsFailQuietly) {
  struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"complete", "ydbus call \"x", "13"}, 1},
      {{"complete", "ydbus ", ""}, 1},
      {{"complete", "ydbus ", "6x"}, 1},
      {{"complete", "ydbus ", "x"}, 1},
      {{"complete", "ydbus "}, 1},  // not four words: an unknown command
  };
  for (const auto &c : cases) {
    cli::Result r = ydbus(c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
  }
}

}  // namespace
