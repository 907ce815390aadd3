// ylem-compile-resources as a program: output kinds and names, the bundle
// table, the resource file grammar and its messages, file lookup,
// preprocessing through real programs, and the dependency list.
#include "fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ylem/variant.h"
#include "yio/resource.h"
#include "yio/yvdb.h"

namespace {

using resources_test::Project;

// Each test makes its own Project, fills it with input files and a specification, runs the
// compiler there and then checks the exit status, the messages and the files that exist
// afterwards. Bundles are examined in two ways: stored() and names() open the table itself and so
// see flags, directory keys and the extra zero byte, while lookup() goes through the resource API
// and sees what a program would get. Both read the finished file from disk, so a successful
// compile has to come first. Several tests run the compiler repeatedly in one project, and those
// later runs start from the files that earlier ones left.
struct StoredEntry {
  yuint32 size = 0;
  yuint32 flags = 0;
  std::string data;
};

// The "(uuay)" value stored under `key`, read with the table reader.
std::optional<StoredEntry> stored(const std::string &bundle, const std::string &key) {
  YvdbTablePtr table(yvdb_table_new(bundle.c_str(), false, nullptr));
  // A table that does not open and a key that is not in it both end as nullopt, so the result
  // alone does not tell the two apart.
  if (!table) return std::nullopt;
  YVariant *value = yvdb_table_get_value(table.get(), key);
  if (!value) return std::nullopt;
  StoredEntry entry;
  // This check is nonfatal because the ASSERT_ forms contain a plain return and cannot be used in
  // a function that returns a value. The reads below depend on this layout: child 0 is the size,
  // child 1 the flags and child 2 the bytes.
  EXPECT_STREQ(y_variant_get_type_string(value), "(uuay)");
  YVariant *size = y_variant_get_child_value(value, 0);
  YVariant *flags = y_variant_get_child_value(value, 1);
  YVariant *data = y_variant_get_child_value(value, 2);
  entry.size = y_variant_get_uint32(size);
  entry.flags = y_variant_get_uint32(flags);
  ysize n = 0;
  // An element size of 1 makes n a count of bytes. The copy is taken with that explicit length, so
  // zero bytes survive, and it is made before data is released below.
  const void *bytes = y_variant_get_fixed_array(data, &n, 1);
  entry.data.assign(static_cast<const char *>(bytes), n);
  // The three children were obtained as references of their own, so each is released in addition
  // to the value they came from.
  y_variant_unref(size);
  y_variant_unref(flags);
  y_variant_unref(data);
  y_variant_unref(value);
  return entry;
}

// Gives the keys in sorted order, so that a test can compare the whole list with a literal
// whatever order the table returns them in. A bundle that does not open gives an empty list.
std::vector<std::string> names(const std::string &bundle) {
  YvdbTablePtr table(yvdb_table_new(bundle.c_str(), false, nullptr));
  if (!table) return {};
  auto all = yvdb_table_get_names(table.get());
  std::sort(all.begin(), all.end());
  return all;
}

// Returns the contents after any decompression and without the zero byte that stored() shows.
// Failures come back as "(no bundle)" or "(none)", which keeps them distinct from an empty
// resource, whose result is "".
std::string lookup(const std::string &bundle, const std::string &path) {
  YResourcePtr resource(y_resource_load(bundle.c_str(), nullptr));
  if (!resource) return "(no bundle)";
  YBytesPtr bytes(
      y_resource_lookup_data(resource.get(), path.c_str(), Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!bytes) return "(none)";
  ysize size = 0;
  const char *data = static_cast<const char *>(y_bytes_get_data(bytes.get(), &size));
  // An empty resource may come with a null data pointer, and a std::string must not be built from
  // one, so it is replaced by "" with size 0.
  return std::string(data ? data : "", size);
}

TEST(CompileResources, OneFileGivesItsEntryAndThreeDirectories) {
  Project p;
  p.write("data.txt", "hello");
  p.spec("app.yresource.xml", "    <file>data.txt</file>\n", "/org/x");
  cli::Result r = p.compile({"app.yresource.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bundle = p.dir.file("app.yresource");
  EXPECT_EQ(names(bundle), (std::vector<std::string>{"/", "/org/", "/org/x/", "/org/x/data.txt"}));
  auto entry = stored(bundle, "/org/x/data.txt");
  ASSERT_TRUE(entry);
  // The size field counts the 5 bytes of "hello", yet 6 bytes are stored, because an uncompressed
  // entry carries one zero byte after its contents. The expected string is given length 6 so that
  // this zero takes part in the comparison.
  EXPECT_EQ(entry->size, 5u);
  EXPECT_EQ(entry->flags, 0u);
  EXPECT_EQ(entry->data, std::string("hello\0", 6));
  EXPECT_TRUE(p.leftovers().empty());
}

TEST(CompileResources, StoredSizesFlagsAndCompression) {
  Project p;
  std::string text;
  // Each line is 7 bytes, so the text is 14000 bytes long and repeats every 49. That makes it
  // compress far below the limit of a tenth, 1400 bytes, that is checked later.
  for (int i = 0; i < 2000; i++) text += "line " + std::to_string(i % 7) + "\n";
  p.write("empty", "");
  p.write("text.txt", text);
  // The length is passed because the contents begin with a zero byte, where a plain C string would
  // end.
  p.write("bin", std::string("\0\1\2\0\xff", 5));
  // An alias changes only the path inside the bundle, not the file that is read. This lets the
  // file "empty" appear twice, once plain and once compressed, without the two paths clashing.
  p.spec("app.yresource.xml",
         "    <file>empty</file>\n"
         "    <file compressed=\"true\">text.txt</file>\n"
         "    <file compressed=\"false\" alias=\"raw/bin\">bin</file>\n"
         "    <file compressed=\"true\" alias=\"z/empty\">empty</file>\n");
  ASSERT_EQ(p.compile({"app.yresource.xml"}).status, 0);
  std::string bundle = p.dir.file("app.yresource");

  auto empty = stored(bundle, "/org/app/empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  // Even an empty file stores one byte, the zero that follows uncompressed contents.
  EXPECT_EQ(empty->data, std::string(1, '\0'));

  auto compressed = stored(bundle, "/org/app/text.txt");
  ASSERT_TRUE(compressed);
  EXPECT_EQ(compressed->flags, 1u);
  // For a compressed entry the size field holds the length before compression, here 14000, and not
  // the length of the stored data.
  EXPECT_EQ(compressed->size, text.size());
  EXPECT_LT(compressed->data.size(), text.size() / 10);
  EXPECT_EQ(static_cast<unsigned char>(compressed->data[0]), 0x78u);  // a zlib header
  EXPECT_EQ(lookup(bundle, "/org/app/text.txt"), text);

  auto raw = stored(bundle, "/org/app/raw/bin");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->flags, 0u);  // the flag of one file does not carry to the next
  EXPECT_EQ(raw->data, std::string("\0\1\2\0\xff\0", 6));
  EXPECT_EQ(lookup(bundle, "/org/app/raw/bin"), std::string("\0\1\2\0\xff", 5));
  EXPECT_EQ(lookup(bundle, "/org/app/z/empty"), "");
  // Flag 1 is set whenever compression was asked for, even where there is nothing to compress.
  EXPECT_EQ(stored(bundle, "/org/app/z/empty")->flags, 1u);
}

TEST(CompileResources, OutputNamesAndKinds) {
  struct Case {
    std::string spec;
    std::vector<std::string> args;
    std::string output;
    std::string kind;  // "bundle", "source" or "header"
  };
  // Without --target the name comes from the specification: "app.yresource.xml" gives
  // "app.yresource" or "app.c", and "plain", which has no ending to drop, gives "plain.yresource".
  // Only --generate reads the kind from the target's ending, with .h for a header, .c for source
  // and a bundle otherwise, so --target=out.c alone still makes a bundle. When source and header
  // are both requested, the header is written.
  const std::vector<Case> cases = {
      {"app.yresource.xml", {}, "app.yresource", "bundle"},
      {"app.yresource.xml", {"--generate-source"}, "app.c", "source"},
      {"x.xml", {"--generate-source"}, "x.c", "source"},
      {"plain", {}, "plain.yresource", "bundle"},
      {"app.yresource.xml", {"--generate", "--target=out.h"}, "out.h", "header"},
      {"app.yresource.xml", {"--generate", "--target=out.c"}, "out.c", "source"},
      {"app.yresource.xml", {"--generate", "--target=out.bin"}, "out.bin", "bundle"},
      {"app.yresource.xml", {"--target=out.c"}, "out.c", "bundle"},
      {"app.yresource.xml", {"--generate"}, "app.yresource", "bundle"},
      {"app.yresource.xml", {"--generate-header"}, "app.yresource", "header"},
      {"app.yresource.xml",
       {"--generate-source", "--generate-header", "--target=both.h"},
       "both.h",
       "header"},
      {"sub/app.yresource.xml", {"--generate-source"}, "sub/app.c", "source"},
  };
  for (const auto &c : cases) {
    // A new project for each case means that the listing below shows the output of this run and
    // nothing from an earlier case.
    Project p;
    p.write("data.txt", "x");
    p.spec(c.spec, "    <file>data.txt</file>\n");
    // With data.txt in both directories the case does not depend on which of them is searched, and
    // tests only that the output lands beside the specification.
    if (c.spec.starts_with("sub/")) p.write("sub/data.txt", "x");
    std::vector<std::string> args = c.args;
    args.push_back(c.spec);
    // Files are found relative to the current directory, not the resource file.
    cli::Result r = p.compile(args);
    std::string what = c.spec + " " + (c.args.empty() ? "" : c.args[0]);
    ASSERT_EQ(r.status, 0) << what << ": " << r.err;
    std::vector<std::string> outputs;
    // Whatever is not a known input counts as an output, so a stray extra file fails the
    // comparison just as a wrong name does. Listing "sub" is harmless where it does not exist,
    // since list() then returns nothing.
    for (const auto &n : Project::list(p.dir.path()))
      if (n != c.spec && n != "data.txt" && n != "sub") outputs.push_back(n);
    for (const auto &n : Project::list(p.dir.file("sub")))
      if (n != "app.yresource.xml" && n != "data.txt") outputs.push_back("sub/" + n);
    EXPECT_EQ(outputs, std::vector<std::string>{c.output}) << what;
    std::string content = cli::read_file(p.dir.file(c.output));
    // The kind is judged by the first bytes and not by the name, because one case puts a bundle
    // into out.c. A bundle starts with the signature "YVariant".
    std::string kind = content.starts_with("YVariant")   ? "bundle"
                       : content.starts_with("#ifndef")  ? "header"
                       : content.starts_with("#include") ? "source"
                                                         : "?";
    EXPECT_EQ(kind, c.kind) << what;
    EXPECT_TRUE(p.leftovers().empty()) << what;
  }
}

TEST(CompileResources, NeverWritesOverItsOwnResourceFile) {
  // A resource file named like a bundle derives its own name as the output.
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{}, {"--generate-header"}, {"--generate"}}) {
    Project p;
    p.write("data.txt", "x");
    p.spec("app.yresource", "    <file>data.txt</file>\n");
    // The contents are kept from before the run, so the comparison at the end shows that the
    // refusal came before anything was written.
    std::string before = cli::read_file(p.dir.file("app.yresource"));
    std::vector<std::string> argv = args;
    argv.push_back("app.yresource");
    cli::Result r = p.compile(argv);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "The output file would replace the resource file app.yresource; name another "
              "with --target\n");
    EXPECT_EQ(cli::read_file(p.dir.file("app.yresource")), before);
  }
  // The dependency list alone writes nothing, so it still works.
  Project p;
  p.write("data.txt", "x");
  p.spec("app.yresource", "    <file>data.txt</file>\n");
  cli::Result r = p.compile({"--generate-dependencies", "app.yresource"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "data.txt\n");
}

TEST(CompileResources, NeedsExactlyOneFileName) {
  Project p;
  p.spec("a.xml", "");
  // No name and two names give the same message, and naming the same file twice still counts as
  // two.
  for (const auto &args : std::vector<std::vector<std::string>>{{}, {"a.xml", "a.xml"}}) {
    cli::Result r = p.compile(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "You should give exactly one file name\n");
    EXPECT_EQ(r.out, "");
  }
  cli::Result bad = p.compile({"--no-such-option", "a.xml"});
  EXPECT_EQ(bad.status, 1);
  // Only the name of the option is looked for, so the rest of the wording may change without
  // breaking this test.
  EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
}

TEST(CompileResources, SpecificationErrors) {
  struct Case {
    std::string document;
    std::string message;  // what stderr holds after "app.xml: Error on line L char C: "
  };
  // These wrap a fragment in a well-formed document with the prefix /p, so a case spells out only
  // the part that is to be rejected.
  const std::string head = "<yresources><yresource prefix=\"/p\">";
  const std::string tail = "</yresource></yresources>";
  // Some cases turn on small details. The trailing comma in "xml-stripblanks," yields an empty
  // second option, reported as "". Files a and b clash because duplicates are judged by resource
  // path, /p/x for both, and not by file name. The prefix "/" with the alias "/" joins to a single
  // "/", which is refused like any path with a slash at its end.
  const std::vector<Case> cases = {
      {"<resources/>", "Element <resources> not allowed at toplevel"},
      {"<yresources><file>a</file></yresources>", "Element <file> not allowed inside <yresources>"},
      {"<yresources><yresource><yresource/></yresource></yresources>",
       "Element <yresource> not allowed inside <yresource>"},
      {head + "<file>a<b/></file>" + tail, "Element <b> not allowed inside <file>"},
      {head + "<file alias=\"x\">a</file><file alias=\"x\">b</file>" + tail,
       "File /p/x appears multiple times in the resource"},
      {head + "<file preprocess=\"xml-stripblanks,\">a</file>" + tail,
       "Unknown processing option \"\""},
      {head + "<file preprocess=\"gzip\">a</file>" + tail, "Unknown processing option \"gzip\""},
      {head + "words" + tail, "text may not appear inside <yresource>"},
      {head + "<file>missing</file>" + tail, "Failed to locate 'missing' in current directory"},
      {head + "<file>/nonexistent/abs</file>" + tail,
       "Failed to locate '/nonexistent/abs' in current directory"},
      {head + "<file alias=\"dir/\">a</file>" + tail,
       "Resource path /p/dir/ ends in '/' and cannot name a file"},
      {"<yresources><yresource prefix=\"/\"><file alias=\"/\">a</file>" + tail,
       "Resource path / ends in '/' and cannot name a file"},
      {head + "<file colour=\"red\">a</file>" + tail, "colour"},
      {head + "<file compressed=\"maybe\">a</file>" + tail, "compressed"},
      {head + "<file>a</file>", ""},  // not closed
  };
  for (const auto &c : cases) {
    Project p;
    // Both files exist in every case, so a fragment that names them cannot fail merely because a
    // file was not found.
    p.write("a", "A");
    p.write("b", "B");
    p.write("app.xml", c.document);
    cli::Result r = p.compile({"app.xml"});
    EXPECT_EQ(r.status, 1) << c.document;
    EXPECT_TRUE(r.err.find("app.xml: ") != std::string::npos) << r.err;
    // An empty message is found at the start of any string, so the unclosed document is held only
    // to the status, the file name, the closing full stop and the absence of output.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.document << "\n" << r.err;
    EXPECT_TRUE(r.err.ends_with(".\n")) << r.err;
    EXPECT_FALSE(cli::file_exists(p.dir.file("app.yresource"))) << c.document;
  }
  Project p;
  cli::Result r = p.compile({"absent.xml"});
  EXPECT_EQ(r.status, 1);
  // A specification that cannot be read has no position to report. Its name must still appear in
  // the message, but not as the "absent.xml: " prefix that errors in the document carry.
  EXPECT_EQ(r.err.find("absent.xml: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("absent.xml"), std::string::npos) << r.err;
}

TEST(CompileResources, ErrorMessagesCarryThePosition) {
  Project p;
  p.write("app.xml",
          "<yresources>\n  <yresource>\n    <file>nope</file>\n  </yresource>\n</yresources>\n");
  cli::Result r = p.compile({"app.xml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("app.xml: Error on line 3 char"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": Failed to locate 'nope' in current directory.\n"), std::string::npos)
      << r.err;
}

TEST(CompileResources, SourceDirectoriesAreSearchedInOrder) {
  Project p;
  p.write("one/shared.txt", "from one");
  p.write("two/shared.txt", "from two");
  p.write("two/only.txt", "only in two");
  p.write("here.txt", "current directory");
  p.spec("app.xml", "    <file>shared.txt</file>\n    <file>only.txt</file>\n");
  // Both spellings of the option are used, joined with "=" and as two arguments, and they add to
  // one list. shared.txt exists in both directories and the first one given wins, while only.txt
  // is missing from "one" and is found in "two".
  cli::Result r = p.compile({"--sourcedir=one", "--sourcedir", "two", "app.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bundle = p.dir.file("app.yresource");
  EXPECT_EQ(lookup(bundle, "/org/app/shared.txt"), "from one");
  EXPECT_EQ(lookup(bundle, "/org/app/only.txt"), "only in two");

  // With source directories the current directory is not tried.
  p.spec("here.xml", "    <file>here.txt</file>\n");
  r = p.compile({"--sourcedir=one", "here.xml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed to locate 'here.txt' in any source directory"), std::string::npos)
      << r.err;

  // An absolute name is taken as written, then fails to read.
  p.spec("abs.xml", "    <file>/nonexistent/abs.txt</file>\n");
  r = p.compile({"--sourcedir=one", "abs.xml"});
  EXPECT_EQ(r.status, 1);
  // The same kind of name gives "Failed to locate" when no source directory is set, so the message
  // depends on whether --sourcedir was used.
  EXPECT_NE(r.err.find("Error reading file /nonexistent/abs.txt: "), std::string::npos) << r.err;
}

TEST(CompileResources, FileNamesKeepTheirSpacesAndResourcePathsJoin) {
  Project p;
  p.write(" spaced.txt ", "s");
  p.write("a.txt", "a");
  // Prefix and name are joined with exactly one slash: "/pre/" and "/al/i.txt" give /pre/al/i.txt,
  // "nolead" gains a leading slash, and a missing prefix puts the file at the root. CDATA text
  // counts as the file name just as plain text does.
  p.write("app.xml",
          "<yresources>\n"
          "  <yresource><file> spaced.txt </file></yresource>\n"
          "  <yresource prefix=\"/pre/\"><file alias=\"/al/i.txt\">a.txt</file></yresource>\n"
          "  <yresource prefix=\"nolead\"><file><![CDATA[a.txt]]></file></yresource>\n"
          "</yresources>\n");
  ASSERT_EQ(p.compile({"app.xml"}).status, 0);
  std::string bundle = p.dir.file("app.yresource");
  EXPECT_EQ(lookup(bundle, "/ spaced.txt "), "s");
  EXPECT_EQ(lookup(bundle, "/pre/al/i.txt"), "a");
  EXPECT_EQ(lookup(bundle, "/nolead/a.txt"), "a");
}

TEST(CompileResources, DependencyListWritesNothing) {
  Project p;
  p.write("a.txt", "a");
  p.write("src/b.xml", "<b/>");
  p.spec("app.xml",
         "    <file>a.txt</file>\n"
         "    <file preprocess=\"xml-stripblanks,unknown-option\" alias=\"b\">b.xml</file>\n"
         "    <file preprocess=\"to-pixdata\" alias=\"c\">a.txt</file>\n");
  // The environment offers no converter and no usable PATH, and one file asks for an option that
  // does not exist. Success therefore shows that this mode neither checks the preprocess options
  // nor starts a program.
  cli::Result r =
      p.compile({"--generate-dependencies", "--sourcedir=.", "--sourcedir=src", "app.xml"},
                {{"RASTKIT_PIXDATA", std::nullopt}, {"PATH", "/nonexistent"}});
  EXPECT_EQ(r.status, 0) << r.err;
  // The lines follow the order of the specification, and a.txt appears twice because it is
  // referenced twice. Each path starts with the source directory where the file was found, here
  // "." for a.txt and "src" for b.xml.
  EXPECT_EQ(r.out, "./a.txt\nsrc/b.xml\n./a.txt\n");
  EXPECT_EQ(Project::list(p.dir.path()).size(), 3u);  // a.txt, src, app.xml
  EXPECT_TRUE(p.leftovers().empty());

  p.spec("missing.xml", "    <file>gone.txt</file>\n");
  r = p.compile({"--generate-dependencies", "missing.xml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Failed to locate 'gone.txt' in current directory"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

TEST(CompileResources, DependencyModeWithOtherKinds) {
  Project p;
  p.write("a.txt", "a");
  p.spec("my-app.yresource.xml", "    <file>a.txt</file>\n");
  // With the source there is no bundle to read back.
  cli::Result r =
      p.compile({"--generate-dependencies", "--generate-source", "my-app.yresource.xml"});
  EXPECT_EQ(r.status, 1);
  // The list has already been printed when the run fails, so a caller cannot take output as a sign
  // of success and has to look at the status.
  EXPECT_EQ(r.out, "a.txt\n");
  EXPECT_TRUE(r.err.ends_with("can't read back temporary file")) << r.err;
  // The header gets the derived C name when none was given.
  r = p.compile(
      {"--generate-dependencies", "--generate-header", "--target=h.h", "my-app.yresource.xml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.txt\n");
  // The C name is taken from the specification, not from the target h.h. The dash of "my-app"
  // becomes an underscore, since a C identifier cannot hold one.
  EXPECT_NE(cli::read_file(p.dir.file("h.h")).find("extern YResource *my_app_get_resource (void);"),
            std::string::npos);
  r = p.compile({"--generate-dependencies", "--generate-header", "--c-name=given", "--target=g.h",
                 "my-app.yresource.xml"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(cli::read_file(p.dir.file("g.h")).find("given_get_resource"), std::string::npos);
  EXPECT_TRUE(p.leftovers().empty());
}

TEST(CompileResources, StripsBlanksWithTheRealXmllint) {
  Project p;
  const std::string xml = "<?xml version=\"1.0\"?>\n<a>\n  <b>  keep  </b>\n  <c/>\n</a>\n";
  p.write("ui.xml", xml);
  p.spec("app.xml", "    <file preprocess=\"xml-stripblanks\">ui.xml</file>\n");
  cli::Result r = p.compile({"app.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Only the text nodes made of nothing but white space disappear. The spaces around "keep" are
  // part of real text and stay, as does the line break after the XML declaration.
  EXPECT_EQ(lookup(p.dir.file("app.yresource"), "/org/app/ui.xml"),
            "<?xml version=\"1.0\"?>\n<a><b>  keep  </b><c/></a>\n");
  EXPECT_TRUE(p.leftovers().empty());

  // Without any XML program the file is stored as it is, after one warning.
  r = p.compile({"app.xml"}, {{"XMLLINT", std::nullopt}, {"PATH", p.dir.path()}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "XMLLINT not set and xmllint not found in path; skipping xml preprocessing.\n");
  EXPECT_EQ(lookup(p.dir.file("app.yresource"), "/org/app/ui.xml"), xml);
}

TEST(CompileResources, FailingXmlProgramLeavesNoTemporaryFile) {
  Project p;
  p.write("bad.xml", "<a><unclosed></a>");
  p.spec("app.xml", "    <file preprocess=\"xml-stripblanks\">bad.xml</file>\n");
  cli::Result r = p.compile({"app.xml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("app.xml: "), std::string::npos) << r.err;
  EXPECT_FALSE(cli::file_exists(p.dir.file("app.yresource")));
  EXPECT_TRUE(p.leftovers().empty());

  p.write("good.xml", "<a/>");
  p.spec("app2.xml", "    <file preprocess=\"xml-stripblanks\">good.xml</file>\n");
  // A program named in XMLLINT is used as given, with no fallback to PATH. One that does not exist
  // is therefore an error, while an unset variable with nothing in PATH only gives a warning.
  r = p.compile({"app2.xml"}, {{"XMLLINT", p.dir.file("no-such-program")}});
  EXPECT_EQ(r.status, 1);
  // The text after << is evaluated only when the expectation fails, so the index 0 is reached only
  // if something was left over.
  EXPECT_TRUE(p.leftovers().empty()) << p.leftovers()[0];
}

// Stands in for the pixel-data converter: writes "PIX:" and its input.
const char kPixdataScript[] =
    "#!/bin/sh\n"
    "[ \"$#\" -eq 2 ] || exit 3\n"
    "case \"$1\" in *fail*) exit 1;; esac\n"
    "{ printf 'PIX:'; cat \"$1\"; } > \"$2\"\n";

TEST(CompileResources, PixelDataProgramThroughItsVariable) {
  Project p;
  p.write("pixdata.sh", kPixdataScript);
  // The compiler starts the script as a program, so the file needs its execute bits.
  chmod(p.dir.file("pixdata.sh").c_str(), 0755);
  p.write("img.png", "PNGDATA");
  p.write("fail.png", "x");
  p.write("ui.xml", "<a>\n  <b/>\n</a>\n");
  // The first file shows that compression is applied to the converter's output. The second names
  // to-pixdata before xml-stripblanks, so its result shows that the order of the options does not
  // decide the order of the steps.
  p.spec("app.xml",
         "    <file preprocess=\"to-pixdata\" compressed=\"true\">img.png</file>\n"
         "    <file preprocess=\"to-pixdata,xml-stripblanks\">ui.xml</file>\n");
  cli::Result r = p.compile({"app.xml"}, {{"RASTKIT_PIXDATA", p.dir.file("pixdata.sh")}});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string bundle = p.dir.file("app.yresource");
  EXPECT_EQ(lookup(bundle, "/org/app/img.png"), "PIX:PNGDATA");
  // The XML program runs first; the converter reads its output.
  EXPECT_EQ(lookup(bundle, "/org/app/ui.xml"), "PIX:<?xml version=\"1.0\"?>\n<a><b/></a>\n");
  EXPECT_TRUE(p.leftovers().empty());

  p.spec("fail.xml", "    <file preprocess=\"to-pixdata\">fail.png</file>\n");
  // The script exits with 1 when its input path contains "fail", so here the converter is found
  // and started but reports an error.
  r = p.compile({"fail.xml"}, {{"RASTKIT_PIXDATA", p.dir.file("pixdata.sh")}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(p.leftovers().empty());

  p.spec("none.xml", "    <file preprocess=\"to-pixdata\">img.png</file>\n");
  r = p.compile({"none.xml"}, {{"RASTKIT_PIXDATA", std::nullopt},
                               {"XMLLINT", "xmllint"},
                               {"PATH", p.dir.path() + "/nowhere"}});
  // A missing converter stops the run, unlike a missing XML program, which is skipped with a
  // warning.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("to-pixbuf preprocessing requested but RASTKIT_PIXDATA not set and "
                       "rastkit-pixdata not found in path."),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(p.leftovers().empty());
}

TEST(CompileResources, NamesStartingWithADashStayFileNames) {
  Project p;
  p.write("-stripme.xml", "<a>\n <b/>\n</a>\n");
  p.spec("app.xml", "    <file preprocess=\"xml-stripblanks\">-stripme.xml</file>\n");
  // Handed over bare, "-stripme.xml" would be read by xmllint as an option. Success with stripped
  // output shows that it arrives as a file name.
  cli::Result r = p.compile({"app.xml"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lookup(p.dir.file("app.yresource"), "/org/app/-stripme.xml"),
            "<?xml version=\"1.0\"?>\n<a><b/></a>\n");
}

TEST(CompileResources, UnwritableTargets) {
  Project p;
  p.write("a.txt", "a");
  p.spec("app.xml", "    <file>a.txt</file>\n");
  cli::Result r = p.compile({"--target=no/such/dir/out.yresource", "app.xml"});
  EXPECT_EQ(r.status, 1);
  // For a bundle only the final newline is fixed here, while the header and source messages below
  // must end with the target's name.
  EXPECT_TRUE(r.err.ends_with("\n")) << r.err;
  r = p.compile({"--generate-header", "--target=no/dir/out.h", "app.xml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("can't write to file no/dir/out.h")) << r.err;
  r = p.compile({"--generate-source", "--target=no/dir/out.c", "app.xml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with("can't write to file no/dir/out.c")) << r.err;
  EXPECT_TRUE(p.leftovers().empty());
}

}  // namespace
