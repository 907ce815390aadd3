// ydbus introspect: the listing, --xml, --recurse, --only-properties and
// property values, against hand-written and generated introspection data.
#include <gtest/gtest.h>

#include "service-fixture.h"

namespace {

// Runs ydbus introspect against the test service and compares its listing, mostly as exact text.
// The expected text mirrors data held in the service: kCustomListing follows the hand-written XML
// and scripted property answers there, so the two have to be changed together. Further tests cover
// recursion, raw XML, faulty answers and a direct connection. The fixture starts a service before
// each test, and introspect() adds extra options after the common arguments.
bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

class YDBusIntrospect : public ServiceTest {
 protected:
  void SetUp() override { start_service(); }
  cli::Result introspect(const std::string &path, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"introspect",      "--session",     "--dest",
                                     "org.example.Svc", "--object-path", path};
    args.insert(args.end(), extra.begin(), extra.end());
    return ydbus(args);
  }
};

// Name and Level carry the values the peer returns from Get. Secret is write-only and Broken is
// answered with an error, so both are listed without a value. Children keep the spelling of the
// XML here, relative or absolute, because nothing is walked.
const char kCustomListing[] =
    "node /org/example/Custom {\n"
    "  @org.example.Note(\"on the interface\")\n"
    "  interface org.example.Custom {\n"
    "    methods:\n"
    "      Ping(in  s text,\n"
    "           out i result);\n"
    "      @org.freedesktop.DBus.Deprecated(\"true\")\n"
    "      One(@org.example.ArgNote(\"first\")\n"
    "          in  u only);\n"
    "      Nothing();\n"
    "    signals:\n"
    "      Changed(s what);\n"
    "    properties:\n"
    "      readwrite s Name = 'custom';\n"
    "      readonly u Level = 3;\n"
    "      writeonly s Secret;\n"
    "      readonly i Broken;\n"
    "  };\n"
    "  interface org.example.Bare {\n"
    "  };\n"
    "  node Rel\n"
    "  node /org/example/Custom/Abs\n"
    "  node /elsewhere/Out\n"
    "};\n";

TEST_F(YDBusIntrospect, ListingWithValuesFromGet) {
  // The peer refuses GetAll on this path with NotSupported, so the values can only come from
  // single Get calls. The refused calls must leave no trace on standard error.
  cli::Result r = introspect("/org/example/Custom");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kCustomListing);
}

TEST_F(YDBusIntrospect, Recurse) {
  cli::Result r = introspect("/org/example/Custom", {"--recurse"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The text starts right after the child's path, so it fits both children. Depth has no value
  // because the service scripts only Introspect for these two paths.
  const char leaf[] =
      " {\n"
      "    interface org.example.Leaf {\n"
      "      properties:\n"
      "        readonly i Depth;\n"
      "    };\n"
      "  };\n";
  std::string expected = kCustomListing;
  // Everything before the first child stays as in the flat listing. Rel is joined to its parent's
  // path, Abs is already absolute and used as it is, and /elsewhere/Out lies outside the parent,
  // so a message on standard output takes its place.
  expected = expected.substr(0, expected.find("  node Rel\n")) + "  node /org/example/Custom/Rel" +
             leaf + "  node /org/example/Custom/Abs" + leaf +
             "Skipping path /elsewhere/Out that is not enclosed by parent /org/example/Custom\n"
             "};\n";
  EXPECT_EQ(r.out, expected);
}

TEST_F(YDBusIntrospect, RelativeChildrenOfTheRoot) {
  // A relative child of "/" is introspected as "/" and its name, not "//" and its name.
  cli::Result r = introspect("/", {"--recurse", "--only-properties"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("node / {\n", 0), 0u) << r.out;
  // The indentation grows by two spaces per level, so the leading newline in each pattern also
  // pins the depth of the object.
  for (const char *line :
       {"\n  node /org {\n", "\n    node /org/example {\n", "\n      node /org/example/Obj {\n"})
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;
}

TEST_F(YDBusIntrospect, NodeWithoutInterfacesOrChildrenIsOneLine) {
  cli::Result r = introspect("/org/example/Empty");
  EXPECT_EQ(r.status, 0) << r.err;
  // There is no brace pair when there is nothing to put between the braces.
  EXPECT_EQ(r.out, "node /org/example/Empty\n");
}

TEST_F(YDBusIntrospect, OnlyProperties) {
  cli::Result r = introspect("/org/example/Custom", {"--only-properties"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Methods and signals go, while the interface annotation and the children stay. Bare disappears
  // altogether, since it has no properties to show.
  EXPECT_EQ(r.out,
            "node /org/example/Custom {\n"
            "  @org.example.Note(\"on the interface\")\n"
            "  interface org.example.Custom {\n"
            "    properties:\n"
            "      readwrite s Name = 'custom';\n"
            "      readonly u Level = 3;\n"
            "      writeonly s Secret;\n"
            "      readonly i Broken;\n"
            "  };\n"
            "  node Rel\n"
            "  node /org/example/Custom/Abs\n"
            "  node /elsewhere/Out\n"
            "};\n");
}

TEST_F(YDBusIntrospect, XmlIsPrintedAsReceived) {
  cli::Result xml = introspect("/org/example/Custom", {"--xml"});
  EXPECT_EQ(xml.status, 0) << xml.err;
  EXPECT_EQ(xml.out.rfind("<node>\n  <interface name=\"org.example.Custom\">", 0), 0u) << xml.out;
  // The nine characters are a newline, the seven of the closing tag and a final newline. The
  // received document already ends in that newline, so a second one added by the tool would fail
  // here.
  EXPECT_EQ(xml.out.substr(xml.out.size() - 9), "\n</node>\n");
  cli::Result recurse = introspect("/org/example/Custom", {"--xml", "--recurse"});
  // With --xml, --recurse changes nothing: the children are not walked.
  EXPECT_EQ(recurse.out, xml.out);
}

TEST_F(YDBusIntrospect, GeneratedDataWithGetAll) {
  cli::Result r = introspect("/org/example/Obj");
  EXPECT_EQ(r.status, 0) << r.err;
  // This object is served by sd-bus itself, so single lines are searched for and not the whole
  // text. The values 'initial' and 7 are the start values of the service's own variables.
  for (const char *line :
       {"node /org/example/Obj {\n", "  interface org.example.Iface {\n",
        "      Ping(in  s text,\n           out i result);\n", "      Nothing();\n",
        "      Changed(s what);\n", "      readwrite s Name = 'initial';\n",
        "      readonly i Count = 7;\n", "  node Child1\n", "  node Child2\n"})
    EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;

  cli::Result children = introspect("/org/example/Obj", {"--recurse", "--only-properties"});
  EXPECT_EQ(children.status, 0) << children.err;
  // sd-bus lists the children in an order of its own.
  for (const char *child : {"Child1", "Child2"})
    EXPECT_TRUE(contains(children.out, std::string("  node /org/example/Obj/") + child +
                                           " {\n    interface org.example.Child {\n"
                                           "      properties:\n"
                                           "        @org.freedesktop.DBus.Property."
                                           "EmitsChangedSignal(\"const\")\n"
                                           "        readonly s Label = '" +
                                           child + "';\n"))
        << children.out;
  // The children also carry standard interfaces generated by sd-bus, whose methods must be hidden
  // too.
  EXPECT_FALSE(contains(children.out, "methods:"));
}

TEST_F(YDBusIntrospect, BadPeers) {
  cli::Result bad = introspect("/org/example/Bad");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  // The text after the position comes from the XML parser and is left open.
  EXPECT_EQ(bad.err.rfind("Error parsing introspection XML: Error on line 1 char ", 0), 0u)
      << bad.err;
  cli::Result wrong = introspect("/org/example/WrongType");
  EXPECT_EQ(wrong.status, 1);
  // The peer answers with the integer 42, so the reply type is checked before any parsing starts.
  EXPECT_EQ(wrong.err, "Error: Method 'Introspect' returned type '(i)', but expected '(s)'\n");
  // Nobody owns this name and no service is registered for it, so the error comes from the bus
  // itself.
  cli::Result gone =
      ydbus({"introspect", "--session", "--dest", "org.example.Nobody", "--object-path", "/"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err.rfind("Error: YDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ", 0), 0u)
      << gone.err;
}

TEST_F(YDBusIntrospect, EndlessChildrenEndTheWalk) {
  cli::Result r = introspect("/org/example/Loop", {"--recurse"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Every level first names itself by its absolute path. An object does not count as enclosed by
  // itself, so that entry is skipped, and only Deeper leads further down.
  EXPECT_EQ(r.out.rfind("node /org/example/Loop {\n"
                        "  interface org.example.Leaf {\n"
                        "  };\n"
                        "Skipping path /org/example/Loop that is not enclosed by parent "
                        "/org/example/Loop\n"
                        "  node /org/example/Loop/Deeper {\n",
                        0),
            0u)
      << r.out.substr(0, 400);
  std::string deepest = "/org/example/Loop";
  // The walk gives up at the path with 65 Deeper parts below the start. Unlike the stop after ten
  // thousand objects, this leaves the exit status at 0.
  for (int i = 0; i < 65; ++i) deepest += "/Deeper";
  EXPECT_EQ(r.err, "Error: " + deepest + " is nested too deeply\n");
}

TEST_F(YDBusIntrospect, AddressConnectionFetchesNoValues) {
  std::string socket = bus.dir() + "/direct";
  // This second service has a name of its own, because org.example.Svc is already taken by the one
  // from SetUp.
  start_service("org.example.Direct", {"--listen", socket});
  cli::Result r = ydbus(
      {"introspect", "--address", "unix:path=" + socket, "--object-path", "/org/example/Obj"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The same property shows its value 'initial' over the bus; here the line ends after the name.
  EXPECT_TRUE(contains(r.out, "      readwrite s Name;\n")) << r.out;
}

}  // namespace
