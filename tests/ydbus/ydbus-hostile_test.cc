// Peers that answer with data meant to crash or hang a client: nesting far
// deeper than a stack takes, object trees without end, children without
// names and the same child twice.
#include <gtest/gtest.h>

#include <cstring>

#include "service-fixture.h"

namespace {

// Runs introspect, call and complete against scripted object paths of the test service and checks
// the exit status and both output streams. The fixture starts a service before each test, at()
// builds the arguments that introspect and call share, and the tests append their own options.
// Walks that are expected to stop at ten thousand objects pass slow(), so that the time limit does
// not end them first.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class YDBusHostilePeer : public ServiceTest {
 protected:
  // Ten thousand round trips take a while on a busy machine.
  static cli::Options slow() {
    cli::Options options;
    options.timeout_seconds = 120;
    return options;
  }
  void SetUp() override { start_service(); }
  std::vector<std::string> at(const std::string &command, const std::string &path) {
    return {command, "--session", "--dest", "org.example.Svc", "--object-path", path};
  }
};

TEST_F(YDBusHostilePeer, DeepNestingIsAParseError) {
  struct {
    const char *path;
  } shapes[] = {{"/org/example/DeepNodes"}, {"/org/example/DeepAnnotations"}};
  // One shape nests node elements, the other nests annotations inside a single node; both must hit
  // the same depth limit.
  for (const auto &shape : shapes) {
    cli::Result introspect = ydbus(at("introspect", shape.path));
    EXPECT_EQ(introspect.status, 1) << shape.path << introspect.err;
    EXPECT_EQ(introspect.out, "");
    EXPECT_TRUE(contains(introspect.err, "Error parsing introspection XML: Error on line 1"))
        << introspect.err;
    EXPECT_TRUE(contains(introspect.err, "nested deeper than 256")) << introspect.err;

    // call drops the unreadable introspection data and calls untyped.
    std::vector<std::string> args = at("call", shape.path);
    args.insert(args.end(), {"--method", "org.example.Iface.Ping", "hello"});
    cli::Result call = ydbus(args);
    EXPECT_EQ(call.status, 1) << shape.path << call.err;
    EXPECT_EQ(call.out, "");
    // rfind with position 0 only tests whether the text starts with the prefix.
    EXPECT_EQ(call.err.rfind("Error: ", 0), 0u) << call.err;
    EXPECT_FALSE(contains(call.err, "According to introspection data")) << call.err;

    // The XML itself is passed on untouched.
    std::vector<std::string> xml = at("introspect", shape.path);
    xml.push_back("--xml");
    cli::Result raw = ydbus(xml);
    EXPECT_EQ(raw.status, 0) << raw.err;
    // An opening <node> has 6 characters, so 300000 of them already make 1800000. The annotation
    // tags are longer, which lets one bound serve both shapes.
    EXPECT_GT(raw.out.size(), 300000u * 6);
  }
}

size_t count(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The newline belongs to the text, so finding it as a suffix also proves that nothing follows the
// message.
const char kStop[] = "Error: Stopping after 10000 objects\n";

TEST_F(YDBusHostilePeer, EndlessChildrenStopAfterTenThousandObjects) {
  // Every object of this tree has two children.
  std::vector<std::string> args = at("introspect", "/org/example/Wide");
  args.push_back("--recurse");
  cli::Result r = ydbus(args, slow());
  EXPECT_EQ(r.status, 1);
  // Only the number and the place of the message are checked, which leaves room for other lines
  // before it on standard error.
  EXPECT_EQ(count(r.err, kStop), 1u) << r.err.substr(0, 300);
  EXPECT_EQ(r.err.substr(r.err.size() - strlen(kStop)), kStop);
  // A walked object is headed by its full path, so each one adds a single match.
  size_t nodes = count(r.out, "node /");
  EXPECT_EQ(nodes, 10000u);
  // Even after the stop the listing ends with a closing brace, not in the middle of an object.
  EXPECT_EQ(r.out.substr(r.out.size() - 3), "};\n");
}

TEST_F(YDBusHostilePeer, ChildrenWithoutANameAreNotWalked) {
  std::vector<std::string> args = at("introspect", "/org/example/Unnamed");
  args.push_back("--recurse");
  cli::Result r = ydbus(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "node /org/example/Unnamed {\n"
            "  interface org.example.Leaf {\n"
            "  };\n"
            "};\n");

  // Without --recurse they are listed as they are.
  cli::Result flat = ydbus(at("introspect", "/org/example/Unnamed"));
  EXPECT_EQ(flat.status, 0) << flat.err;
  // The two nameless children of the scripted answer give one line each.
  EXPECT_TRUE(contains(flat.out, "  node (not set)\n  node (not set)\n")) << flat.out;

  // Nor offered for completion.
  cli::Result paths = complete(
      "ydbus introspect --session --dest org.example.Svc --object-path /org/example/Unnamed/");
  EXPECT_EQ(paths.status, 0);
  // The object itself is offered, without the slash that was typed.
  EXPECT_EQ(paths.out, "/org/example/Unnamed \n");
  EXPECT_EQ(paths.err, "");
}

TEST_F(YDBusHostilePeer, EachObjectIsVisitedOnce) {
  std::vector<std::string> args = at("introspect", "/org/example/Twice");
  args.push_back("--recurse");
  cli::Result r = ydbus(args);
  EXPECT_EQ(r.status, 0) << r.err;
  // The peer names the child once as Leaf and once by its absolute path. Both resolve to the same
  // object, and the second mention is dropped without a message.
  EXPECT_EQ(r.out,
            "node /org/example/Twice {\n"
            "  node /org/example/Twice/Leaf {\n"
            "    interface org.example.Leaf {\n"
            "    };\n"
            "  };\n"
            "};\n");

  cli::Result paths =
      complete("ydbus call --session --dest org.example.Svc --object-path /org/example/Twice/");
  EXPECT_EQ(paths.status, 0);
  EXPECT_EQ(paths.out, "/org/example/Twice/Leaf \n");
}

TEST_F(YDBusHostilePeer, CompletionOfEndlessChildrenStops) {
  std::string line = "ydbus call --session --dest org.example.Svc --object-path /org/example/Wide/";
  // The last argument is the cursor position, here the end of the line.
  cli::Result paths = ydbus({"complete", line, std::to_string(line.size())}, slow());
  EXPECT_EQ(paths.status, 0);
  // The objects of this tree have children but no interfaces, and none of their paths is expected
  // as a candidate.
  EXPECT_EQ(paths.out, "");
  EXPECT_EQ(count(paths.err, kStop), 1u);
  EXPECT_EQ(paths.err.substr(paths.err.size() - strlen(kStop)), kStop);
}

}  // namespace
