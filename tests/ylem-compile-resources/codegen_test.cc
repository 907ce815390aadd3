// The generated header and source: their text, the embedded bytes against
// the bundle of the same resource file, the C names, and real programs
// compiled from them with the system C compiler against the built library.
#include "fixture.h"
#include "resource-compiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using resources_test::Project;

// One plain file and one compressed file whose alias puts it in a subdirectory. The embedded test
// program looks both up by these resource paths, so a change here needs one there.
const char kSpecFiles[] =
    "    <file>hello.txt</file>\n"
    "    <file compressed=\"true\" alias=\"data/words\">words.txt</file>\n";

// Lays down the inputs that the spec refers to. The words repeat every 13 lines, which gives the
// compressed entry something to shrink. The spec's name matters, because the default C name and
// output names are derived from it.
void write_inputs(const Project &p, const std::string &spec_name = "app.yresource.xml") {
  p.write("hello.txt", "Hello, world\n");
  std::string words;
  for (int i = 0; i < 300; i++) words += "word" + std::to_string(i % 13) + "\n";
  p.write("words.txt", words);
  p.spec(spec_name, kSpecFiles);
}

// The byte lines as the format fixes them, written independently.
std::string byte_lines(const std::string &bytes) {
  // Eight bytes go on a line, and a comma and space follow each byte but the last. A full line
  // with more to come therefore ends in a trailing space: for 9 bytes the first line ends in
  // "0x07, " and the second is "  0x08". No bytes give no lines.
  std::string out;
  char buf[8];
  for (std::size_t i = 0; i < bytes.size(); i++) {
    if (i % 8 == 0) out += "  ";
    // Without the cast a byte of 0x80 or above could be sign-extended where char is signed, and
    // print as more than two digits.
    snprintf(buf, sizeof buf, "0x%2.2x", static_cast<unsigned char>(bytes[i]));
    out += buf;
    if (i + 1 != bytes.size()) out += ", ";
    if (i % 8 == 7 || i + 1 == bytes.size()) out += "\n";
  }
  return out;
}

// Expected text up to the opening braces of the data, so byte_lines can follow directly. Section
// and C name are separate arguments because they can differ: the C name _my_res goes with the
// section my_res. The count is the exact bundle size, with no extra terminating byte.
std::string prologue(const std::string &section, std::size_t count, const std::string &c_name) {
  return "#include <yio/yio.h>\n\n"
         "#if defined (__ELF__) && ( __GNUC__ > 2 || (__GNUC__ == 2 && __GNUC_MINOR__ >= 6))\n"
         "# define SECTION __attribute__ ((section (\".yresource." +
         section +
         "\"), aligned (8)))\n#else\n# define SECTION\n#endif\n\n"
         "static const SECTION union { const yuint8 data[" +
         std::to_string(count) + "]; const double alignment; void * const ptr;}  " + c_name +
         "_resource_data = { {\n";
}

// Expected text that follows the data. The linkage word stands only on the declaration of the
// accessor; the definition after it carries none.
std::string accessor(const std::string &c_name, const std::string &linkage) {
  return "\nstatic YStaticResource static_resource = { " + c_name +
         "_resource_data.data, sizeof (" + c_name + "_resource_data.data), NULL, NULL, NULL };\n" +
         linkage + " YResource *" + c_name + "_get_resource (void);\nYResource *" + c_name +
         "_get_resource (void)\n{\n  return y_static_resource_get_resource "
         "(&static_resource);\n}\n";
}

// The fixed end of a source with automatic registration. The compiler-dependent macro block before
// it is checked separately, by its edges and selected lines.
const char kConstructorTail[] =
    "\n#ifdef Y_HAS_CONSTRUCTORS\n\n#ifdef Y_DEFINE_CONSTRUCTOR_NEEDS_PRAGMA\n"
    "#pragma Y_DEFINE_CONSTRUCTOR_PRAGMA_ARGS(resource_constructor)\n#endif\n"
    "Y_DEFINE_CONSTRUCTOR(resource_constructor)\n#ifdef Y_DEFINE_DESTRUCTOR_NEEDS_PRAGMA\n"
    "#pragma Y_DEFINE_DESTRUCTOR_PRAGMA_ARGS(resource_destructor)\n#endif\n"
    "Y_DEFINE_DESTRUCTOR(resource_destructor)\n\n#else\n"
    "#warning \"Constructor not supported on this compiler, linking in resources will not work\"\n"
    "#endif\n\nstatic void resource_constructor (void)\n{\n"
    "  y_static_resource_init (&static_resource);\n}\n\n"
    "static void resource_destructor (void)\n{\n"
    "  y_static_resource_fini (&static_resource);\n}\n";

// The first header has just the accessor, as registration is automatic. In the second,
// --manual-register adds the two registration functions, --internal replaces extern with
// Y_GNUC_INTERNAL, and --c-name changes both the guard and the function names.
TEST(CompileResourcesCodegen, HeaderText) {
  Project p;
  write_inputs(p);
  ASSERT_EQ(p.compile({"--generate-header", "--target=a.h", "app.yresource.xml"}).status, 0);
  EXPECT_EQ(cli::read_file(p.dir.file("a.h")),
            "#ifndef __RESOURCE_app_H__\n#define __RESOURCE_app_H__\n\n#include <yio/yio.h>\n\n"
            "extern YResource *app_get_resource (void);\n#endif\n");
  ASSERT_EQ(p.compile({"--generate-header", "--manual-register", "--internal", "--c-name=my",
                       "--target=b.h", "app.yresource.xml"})
                .status,
            0);
  EXPECT_EQ(cli::read_file(p.dir.file("b.h")),
            "#ifndef __RESOURCE_my_H__\n#define __RESOURCE_my_H__\n\n#include <yio/yio.h>\n\n"
            "Y_GNUC_INTERNAL YResource *my_get_resource (void);\n\n"
            "Y_GNUC_INTERNAL void my_register_resource (void);\n"
            "Y_GNUC_INTERNAL void my_unregister_resource (void);\n\n#endif\n");
}

TEST(CompileResourcesCodegen, SourceEmbedsTheBundleBytes) {
  Project p;
  write_inputs(p);
  // Without a generate option the compiler writes the binary bundle, which then serves as the
  // reference for the bytes embedded in each source.
  ASSERT_EQ(p.compile({"app.yresource.xml"}).status, 0);
  std::string bundle = cli::read_file(p.dir.file("app.yresource"));
  // A tiny bundle would make the byte comparison prove little, so the test stops here.
  ASSERT_GT(bundle.size(), 24u);

  struct Case {
    std::vector<std::string> args;
    std::string c_name, section, linkage;
    bool manual;
  };
  // The manual flag must agree with the arguments, since it selects which ending is expected. A
  // manual case must also keep the C name app, because the expected function names are written out
  // with it.
  const std::vector<Case> cases = {
      {{}, "app", "app", "extern", false},
      {{"--c-name=_my_res"}, "_my_res", "my_res", "extern", false},
      {{"--manual-register", "--internal"}, "app", "app", "Y_GNUC_INTERNAL", true},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--generate-source", "--target=out.c", "app.yresource.xml"});
    cli::Result r = p.compile(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string source = cli::read_file(p.dir.file("out.c"));
    std::string expected = prologue(c.section, bundle.size(), c.c_name) + byte_lines(bundle) +
                           "} };\n" + accessor(c.c_name, c.linkage);
    // This has to be an ASSERT: if the source were shorter than the expected text, the substr call
    // on the next line would throw.
    ASSERT_EQ(source.substr(0, expected.size()), expected) << c.c_name;
    std::string rest = source.substr(expected.size());
    if (c.manual) {
      // The whole remainder is compared, so this also proves that a manually registered source
      // contains no constructor code. The unregister function comes first.
      EXPECT_EQ(rest, "\n" + c.linkage +
                          " void app_unregister_resource (void);\n"
                          "void app_unregister_resource (void)\n{\n"
                          "  y_static_resource_fini (&static_resource);\n}\n\n" +
                          c.linkage +
                          " void app_register_resource (void);\n"
                          "void app_register_resource (void)\n{\n"
                          "  y_static_resource_init (&static_resource);\n}\n");
    } else {
      // Stops the test before the subtraction below, which would wrap around if the remainder were
      // shorter than the tail.
      ASSERT_TRUE(rest.ends_with(kConstructorTail));
      std::string block = rest.substr(0, rest.size() - strlen(kConstructorTail));
      EXPECT_TRUE(block.starts_with("/*")) << block;
      EXPECT_TRUE(block.ends_with("#endif\n\n")) << block;
      // These lines are looked for one at a time, so their order and the text between them are not
      // checked.
      for (const char *line :
           {"#if  __GNUC__ > 2 || (__GNUC__ == 2 && __GNUC_MINOR__ >= 7)\n",
            "#define Y_DEFINE_CONSTRUCTOR(_func) static void __attribute__((constructor)) _func "
            "(void);\n",
            "#define Y_DEFINE_DESTRUCTOR(_func) static void __attribute__((destructor)) _func "
            "(void);\n",
            "#elif defined (_MSC_VER) && (_MSC_VER >= 1500)\n",
            "/* Visual studio 2008 and later has _Pragma */\n", "#elif defined (_MSC_VER)\n",
            "/* Pre Visual studio 2008 must use #pragma section */\n",
            "  __declspec(allocate(\".CRT$XCU\")) static int (*p)(void) = _func ## _wrapper;\n",
            "#elif defined(__SUNPRO_C)\n", "  init(_func)\n", "  fini(_func)\n",
            "/* constructors not supported for this compiler */\n"})
        EXPECT_NE(block.find(line), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(p.leftovers().empty());
}

TEST(CompileResourcesCodegen, ByteLinesForEveryRemainder) {
  // Growing one file byte by byte moves the bundle size through every
  // remainder modulo eight.
  Project p;
  std::vector<bool> seen(8, false);
  // Starts with an empty file. Bundle and source are made from the same spec in each round and
  // land in s.yresource and s.c, names taken from s.xml.
  for (int n = 0; n < 24; n++) {
    p.write("f", std::string(n, 'x'));
    p.spec("s.xml", "    <file>f</file>\n");
    ASSERT_EQ(p.compile({"s.xml"}).status, 0);
    ASSERT_EQ(p.compile({"--generate-source", "s.xml"}).status, 0);
    std::string bundle = cli::read_file(p.dir.file("s.yresource"));
    std::string source = cli::read_file(p.dir.file("s.c"));
    // Records which remainders really came up, so that the check after the loop can tell whether
    // the last line varied in length at all.
    seen[bundle.size() % 8] = true;
    std::string expected = prologue("s", bundle.size(), "s") + byte_lines(bundle) + "} };\n";
    EXPECT_EQ(source.substr(0, expected.size()), expected) << n;
  }
  // Values are 8-aligned, so not every remainder can occur; the bundle ends
  // on a variant's last byte, which moves with the content length.
  EXPECT_GE(std::count(seen.begin(), seen.end(), true), 2);
}

// Bundles are 4-aligned, so some byte counts only the writer itself can be
// given: none at all, a single byte on the last line, full lines only.
TEST(CompileResourcesCodegen, ByteLinesOfAnyCount) {
  // The pair 8 and 9 shows the edge: a full last line has no comma, but the same line gains a
  // comma and a space once a ninth byte follows. For 0 the closing braces come right after the
  // opening line.
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {0, ""},
      {1, "  0x00\n"},
      {8, "  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07\n"},
      {9, "  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, \n  0x08\n"},
      {17,
       "  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, \n"
       "  0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f, \n  0x10\n"},
  };
  for (const auto &[count, lines] : cases) {
    std::vector<unsigned char> bytes(count);
    // Each byte equals its index, so a skipped, repeated or swapped byte shows up in the text.
    for (std::size_t i = 0; i < count; i++) bytes[i] = static_cast<unsigned char>(i);
    char *text = nullptr;
    std::size_t length = 0;
    FILE *out = open_memstream(&text, &length);
    ASSERT_NE(out, nullptr);
    write_resource_source(out, bytes.data(), count, "r", "r", "extern", true);
    // The stream's buffer and length are only dependable after a flush or close, so this must come
    // before the string is built. The buffer then belongs to the caller and is freed once copied.
    fclose(out);
    std::string source(text, length);
    free(text);
    std::string expected = prologue("r", count, "r") + lines + "} };\n";
    // Only the start is compared, as the accessor and registration code after the table do not
    // depend on the byte count.
    EXPECT_EQ(source.substr(0, expected.size()), expected) << count;
  }
}

TEST(CompileResourcesCodegen, DerivedCNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"app-data.yresource.xml", "app_data"},
      {"my-app.yresource.xml", "my_app"},
      {"2d-map.yresource.xml", "d_map"},
      {"2dmap.xml", "dmap"},
      {"a+b c.xml", "abc"},
      {"_x9.xml", "_x9"},
      {"9.xml", ""},
  };
  for (const auto &[spec, c_name] : cases) {
    Project p;
    write_inputs(p, spec);
    ASSERT_EQ(p.compile({"--generate-header", "--target=h.h", spec}).status, 0) << spec;
    // Forty characters cover the whole #ifndef line for each case. With app_data that line takes
    // 19 + 8 + 5 = 32 characters including its newline, and 8 more reach into the #define line.
    // Both sides are cut alike.
    EXPECT_EQ(cli::read_file(p.dir.file("h.h")).substr(0, 40),
              ("#ifndef __RESOURCE_" + c_name + "_H__\n#define __RESOURCE_" + c_name + "_H__\n")
                  .substr(0, 40))
        << spec;
    // For 9.xml the name is empty, so the accessor looked for is plain _get_resource.
    EXPECT_NE(cli::read_file(p.dir.file("h.h")).find(" YResource *" + c_name + "_get_resource"),
              std::string::npos)
        << spec;
  }
}

// Searches PATH from left to right and returns the first match, or an empty string, which the
// caller takes as a reason to skip. An empty PATH entry stands for the current directory.
std::string find_program(const std::string &name) {
  const char *path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A program that reads the embedded files through the registered list and
// through the accessor, and (with manual registration) registers first.
const char kProgram[] = R"(#include <stdio.h>
#include <string.h>
#include "res.h"

static int expect_text (const char *path, const char *text) {
  YError *error = NULL;
  YBytes *bytes = y_resources_lookup_data (path, Y_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (!bytes) { printf ("missing %s: %s\n", path, error->message); y_error_free (error); return 1; }
  ysize size = 0;
  const char *data = y_bytes_get_data (bytes, &size);
  int bad = size != strlen (text) || memcmp (data, text, size) != 0;
  if (bad) printf ("wrong content at %s\n", path);
  y_bytes_unref (bytes);
  return bad;
}

int main (void) {
  int failures = 0;
#ifdef MANUAL
  if (y_resources_lookup_data ("/org/app/hello.txt", 0, NULL)) { printf ("registered early\n"); return 1; }
  app_register_resource ();
#endif
  failures += expect_text ("/org/app/hello.txt", "Hello, world\n");
  YBytes *words = y_resources_lookup_data ("/org/app/data/words", 0, NULL);
  if (!words || y_bytes_get_size (words) != WORDS_SIZE) { printf ("words\n"); failures++; }
  if (words) y_bytes_unref (words);
  char **children = y_resources_enumerate_children ("/org/app", 0, NULL);
  for (char **c = children; c && *c; c++) printf ("child %s\n", *c);
  y_strfreev (children);
  ysize size = 0;
  yuint32 flags = 7;
  if (!y_resource_get_info (app_get_resource (), "/org/app/data/words", 0, &size, &flags, NULL)
      || size != WORDS_SIZE || flags != 1) { printf ("info\n"); failures++; }
#ifdef MANUAL
  app_unregister_resource ();
  if (y_resources_lookup_data ("/org/app/hello.txt", 0, NULL)) { printf ("still registered\n"); failures++; }
#endif
  printf ("failures %d\n", failures);
  return failures != 0;
}
)";

// Splits on whitespace only and knows no quoting, so a flag with a space inside would be torn in
// two. The newline at the end of pkg-config's output disappears here as well.
std::vector<std::string> split_words(const std::string &text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(CompileResourcesCodegen, GeneratedCodeCompilesAndRuns) {
  std::string cc = find_program("cc");
  std::string pkg_config = find_program("pkg-config");
  if (cc.empty() || pkg_config.empty()) GTEST_SKIP() << "needs cc and pkg-config on PATH";
  cli::Options pc_options;
  // pkg-config searches this directory before its default ones, so the flags come from the build
  // tree even if an installed copy exists.
  pc_options.env["PKG_CONFIG_PATH"] = std::string(YLEM_BINARY_DIR) + "/pkgconfig";
  cli::Result flags = cli::run({pkg_config, "--cflags", "--libs", "yio-2.0"}, pc_options);
  ASSERT_EQ(flags.status, 0) << flags.err;

  struct Case {
    std::string name;
    std::vector<std::string> options;
    std::vector<std::string> defines;
  };
  // The MANUAL define must accompany --manual-register: the program calls app_register_resource
  // only under it, and only then does the generated code provide that function.
  const std::vector<Case> cases = {
      {"automatic", {}, {}},
      {"manual", {"--manual-register"}, {"-DMANUAL"}},
      {"internal", {"--internal"}, {}},
  };
  for (const auto &c : cases) {
    Project p;
    write_inputs(p);
    std::vector<std::string> gen = c.options;
    // The program calls functions that begin with app_, so the C name is pinned here. Source and
    // header share these options, or their declarations would not match.
    gen.insert(gen.end(), {"--c-name=app", "app.yresource.xml"});
    std::vector<std::string> src_args = gen, hdr_args = gen;
    // With --generate the kind of output follows the target's extension, so the same option yields
    // the source here and the header on the next line.
    src_args.insert(src_args.begin(), {"--generate", "--target=res.c"});
    hdr_args.insert(hdr_args.begin(), {"--generate", "--target=res.h"});
    ASSERT_EQ(p.compile(src_args).status, 0) << c.name;
    ASSERT_EQ(p.compile(hdr_args).status, 0) << c.name;
    p.write("main.c", kProgram);

    // Since -Werror is set, any warning in the generated code fails the build. WORDS_SIZE is the
    // size of the uncompressed input, so the program's checks fail if the lookup hands back the
    // compressed bytes.
    std::vector<std::string> argv = {
        cc,
        "-std=c99",
        "-Wall",
        "-Wextra",
        "-Werror",
        "-o",
        p.dir.file("prog"),
        p.dir.file("main.c"),
        p.dir.file("res.c"),
        "-DWORDS_SIZE=" + std::to_string(cli::read_file(p.dir.file("words.txt")).size())};
    argv.insert(argv.end(), c.defines.begin(), c.defines.end());
    for (const auto &w : split_words(TEST_CFLAGS)) argv.push_back(w);
    // Library flags go last because linkers may resolve symbols from left to right and need to see
    // the sources that use them first.
    for (const auto &w : split_words(flags.out)) argv.push_back(w);
    cli::Result build = cli::run(argv);
    ASSERT_EQ(build.status, 0) << c.name << "\n" << build.err;
    cli::Result run = cli::run({p.dir.file("prog")});
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
    // The data entry comes from the alias data/words; as a directory it is listed with a trailing
    // slash. All three cases must print the same, so the way of registering does not affect what
    // the program finds.
    EXPECT_EQ(run.out, "child data/\nchild hello.txt\nfailures 0\n") << c.name;
    EXPECT_EQ(run.err, "") << c.name;
  }
}

}  // namespace
