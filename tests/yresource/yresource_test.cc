// yresource as a program: commands and word counts, help texts, listings,
// details, extraction, and damaged bundles.
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using resources_test::Project;

// The tool's own path goes in front, so `args` holds just the words after the program name and an
// empty `args` runs the bare command.
cli::Result yresource(const std::vector<std::string> &args) {
  std::vector<std::string> argv{cli::tool("yresource")};
  argv.insert(argv.end(), args.begin(), args.end());
  return cli::run(argv);
}

// A bundle with icons/a.png, icon.svg, a large and a compressed file.
struct Bundle {
  Project p;
  std::string path;
  std::string big;
  // The explicit length keeps the NUL bytes: four escaped bytes and the four letters of "tail"
  // make 8. Without it the string would end at the leading NUL and be empty.
  std::string binary = std::string("\0\x01\xfe\0tail", 8);

  Bundle() {
    // Seven digits of size, one more than the six-character size column of `details`, so the
    // listing also shows what an overlong number does to the layout.
    big.assign(1234567, 'b');
    p.write("a.png", "PNG");
    p.write("icon.svg", "<svg/>");
    p.write("big.bin", big);
    p.write("bin", binary);
    p.write("notes.txt", "some notes\n");
    // An alias replaces the file name in the resource path, so a.png ends up as
    // /org/app/icons/a.png, while icon.svg has no alias and keeps its name. The second prefix
    // gives the bundle another top-level directory.
    p.write("app.yresource.xml",
            "<yresources>\n"
            "  <yresource prefix=\"/org/app\">\n"
            "    <file alias=\"icons/a.png\">a.png</file>\n"
            "    <file>icon.svg</file>\n"
            "    <file compressed=\"true\" alias=\"data/big.bin\">big.bin</file>\n"
            "    <file alias=\"data/bin\">bin</file>\n"
            "  </yresource>\n"
            "  <yresource prefix=\"/other\"><file>notes.txt</file></yresource>\n"
            "</yresources>\n");
    cli::Result r = p.compile({"app.yresource.xml"});
    // Fatal ASSERT_ macros cannot be used in a constructor, because they return a value-less
    // result. A failed compile is therefore recorded here and the test body still runs.
    EXPECT_EQ(r.status, 0) << r.err;
    // No target is named, so the compiler derives it from the source: app.yresource.xml becomes
    // app.yresource.
    path = p.dir.file("app.yresource");
  }
};

// The text already ends in a blank line. `help` prints it as it stands on standard output; the
// error cases below expect one more newline after it, on standard error.
const char kUsage[] =
    "Usage:\n"
    "  yresource [--section SECTION] COMMAND [ARGS...]\n"
    "\n"
    "Commands:\n"
    "  help                      Show this information\n"
    "  sections                  List resource sections\n"
    "  list                      List resources\n"
    "  details                   List resources with details\n"
    "  extract                   Extract a resource\n"
    "\n"
    "Use 'yresource help COMMAND' to get detailed help.\n\n";

// Expected both from `help list` and, with one more newline and status 1, from `list` with too few
// or too many words.
const char kListHelp[] =
    "Usage:\n  yresource [--section SECTION] list FILE [PATH]\n\n"
    "List resources\nIf SECTION is given, only list resources in this section\n"
    "If PATH is given, only list matching resources\n\n"
    "Arguments:\n"
    "  SECTION   An (optional) elf section name\n"
    "  FILE      An elf file (a binary or a shared library)\n"
    "            or a compiled resource file\n"
    "  PATH      An (optional) resource path (may be partial)\n"
    "\n";

// The order is by name and not that of the XML: icons/a.png is the first file in the spec but the
// last under /org/app. Within data, "big.bin" precedes "bin" because 'g' sorts before 'n'.
TEST(Yresource, ListsEveryFileInEnumerationOrder) {
  Bundle b;
  cli::Result r = yresource({"list", b.path});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "/org/app/data/big.bin\n/org/app/data/bin\n/org/app/icon.svg\n/org/app/icons/a.png\n"
            "/other/notes.txt\n");
  // A section name makes no difference to the listing of a plain bundle file.
  EXPECT_EQ(yresource({"--section", "x", "list", b.path}).out, r.out);
}

// PATH is compared as a plain string and not by whole path components, so "/org/app/ic" finds both
// icon.svg and the icons directory's a.png. An empty prefix lists everything, and one that matches
// nothing is still a success with empty output.
TEST(Yresource, ListsByStringPrefix) {
  Bundle b;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/org/app/ic", "/org/app/icon.svg\n/org/app/icons/a.png\n"},
      {"/org/app/icons/", "/org/app/icons/a.png\n"},
      {"/other", "/other/notes.txt\n"},
      {"/org/app/data/bin", "/org/app/data/bin\n"},
      {"/nothing", ""},
      {"",
       "/org/app/data/big.bin\n/org/app/data/bin\n/org/app/icon.svg\n/org/app/icons/a.png\n"
       "/other/notes.txt\n"},
  };
  for (const auto &[prefix, out] : cases) {
    cli::Result r = yresource({"list", b.path, prefix});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, out) << prefix;
  }
}

// The columns are the size, right-aligned to six characters, then c or u for compressed or not,
// then the path. The size is that of the content before compression: big.bin shows its full
// 1234567. The /other entry is absent because of the /org prefix.
TEST(Yresource, DetailsShowSizeAndCompression) {
  Bundle b;
  cli::Result r = yresource({"details", b.path, "/org"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1234567 c /org/app/data/big.bin\n"
            "     8 u /org/app/data/bin\n"
            "     6 u /org/app/icon.svg\n"
            "     3 u /org/app/icons/a.png\n");
  EXPECT_EQ(yresource({"--section", "sec", "details", b.path, "/org"}).out, r.out);
}

TEST(Yresource, ExtractsExactBytes) {
  Bundle b;
  cli::Result r = yresource({"extract", b.path, "/org/app/data/bin"});
  EXPECT_EQ(r.status, 0);
  // The entry contains NUL and non-ASCII bytes, so this fails if output is cut at a NUL or changed
  // as text.
  EXPECT_EQ(r.out, b.binary);
  r = yresource({"extract", b.path, "/org/app/data/big.bin"});
  EXPECT_EQ(r.status, 0);
  // Compared inside EXPECT_TRUE so that a mismatch prints the size received instead of more than a
  // megabyte of text.
  EXPECT_TRUE(r.out == b.big) << r.out.size();
  // Extraction needs the full exact path, unlike the prefix match of `list`: a directory, the root
  // and a path without its leading slash are all reported just like a missing entry.
  for (const std::string path : {"/org/app/", "/org/app/missing", "/", "org/app/icon.svg"}) {
    r = yresource({"extract", b.path, path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Can't find resource path " + path + "\n");
  }
}

TEST(Yresource, CommandsAndWordCounts) {
  Bundle b;
  // The XML source serves as a file that exists and can be read but is not a compiled bundle.
  std::string not_bundle = b.p.dir.file("app.yresource.xml");
  std::string two_lines =
      "Don't know how to handle " + not_bundle + "\nyresource is built without elf support\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  // A case with `--section x` and nothing after it expects --section to be taken as the command
  // word; the last case, with a command behind it, expects it to work as an option. An absent file
  // gives the same two lines as a file of the wrong kind.
  const std::vector<Case> cases = {
      {{}, 1, "", std::string(kUsage) + "\n"},
      {{"help"}, 0, kUsage, ""},
      {{"help", "list"}, 0, kListHelp, ""},
      {{"help", "nope"}, 1, "", "Unknown command nope\n\n" + std::string(kUsage) + "\n"},
      {{"nope", "x"}, 1, "", "Unknown command nope\n\n" + std::string(kUsage) + "\n"},
      {{"--section", "x"}, 1, "", "Unknown command --section\n\n" + std::string(kUsage) + "\n"},
      {{"list"}, 1, "", std::string(kListHelp) + "\n"},
      {{"list", b.path, "/a", "/b"}, 1, "", std::string(kListHelp) + "\n"},
      {{"sections", b.path}, 0, "", ""},
      // Every error printed is a failed run.
      {{"sections", not_bundle}, 1, "", two_lines},
      {{"list", not_bundle}, 1, "", two_lines},
      {{"details", not_bundle, "/x"}, 1, "", two_lines},
      {{"extract", not_bundle, "/x"}, 1, "", two_lines},
      {{"list", b.p.dir.file("absent")},
       1,
       "",
       "Don't know how to handle " + b.p.dir.file("absent") +
           "\nyresource is built without elf support\n"},
      {{"--section", "s", "sections", b.path}, 0, "", ""},
  };
  for (const auto &c : cases) {
    cli::Result r = yresource(c.args);
    // The label is the first two words at most. The empty case is handled first because `args[0]`
    // does not exist there.
    std::string what =
        c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
}

TEST(Yresource, HelpTextsOfEachCommand) {
  // The position of the entries matters: the check after the loop takes the `extract` text as
  // `cases[2]`.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"help",
       "Usage:\n  yresource help [COMMAND]\n\nPrint help\n\nArguments:\n"
       "  COMMAND   The (optional) command to explain\n\n"},
      {"sections",
       "Usage:\n  yresource sections FILE\n\n"
       "List sections containing resources in an elf FILE\n\nArguments:\n"
       "  FILE      An elf file (a binary or a shared library)\n\n"},
      {"extract",
       "Usage:\n  yresource [--section SECTION] extract FILE PATH\n\n"
       "Extract a resource file to stdout\n\nArguments:\n"
       "  SECTION   An (optional) elf section name\n"
       "  FILE      An elf file (a binary or a shared library)\n"
       "            or a compiled resource file\n"
       "  PATH      A resource path\n\n"},
      {"details",
       "Usage:\n  yresource [--section SECTION] details FILE [PATH]\n\n"
       "List resources with details\n"
       "If SECTION is given, only list resources in this section\n"
       "If PATH is given, only list matching resources\n"
       "Details include the section, size and compression\n\nArguments:\n"
       "  SECTION   An (optional) elf section name\n"
       "  FILE      An elf file (a binary or a shared library)\n"
       "            or a compiled resource file\n"
       "  PATH      An (optional) resource path (may be partial)\n\n"},
  };
  for (const auto &[command, text] : cases) {
    cli::Result r = yresource({"help", command});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text) << command;
  }
  // One word short: `extract` needs both FILE and PATH, so its own help goes to standard error
  // with an extra newline.
  cli::Result r = yresource({"extract", "file"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, cases[2].second + "\n");
}

TEST(Yresource, ListsSmallAndEmptyBundles) {
  // With no prefix in the spec, the file sits directly under the root and is listed as /x.
  Project p;
  p.write("x", "x");
  p.write("s.xml", "<yresources><yresource><file>x</file></yresource></yresources>");
  ASSERT_EQ(p.compile({"s.xml"}).status, 0);
  cli::Result r = yresource({"list", p.dir.file("s.yresource")});
  EXPECT_EQ(r.out, "/x\n");
  // An empty bundle has no root directory to enumerate: an error, status 1.
  p.write("e.xml", "<yresources/>");
  // Compiling an empty spec must succeed, so the failure expected below can only come from listing
  // the result.
  ASSERT_EQ(p.compile({"e.xml"}).status, 0);
  r = yresource({"list", p.dir.file("e.yresource")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Just the mention of the root path and the final newline are checked, leaving the rest of the
  // wording free.
  EXPECT_TRUE(r.err.find("/") != std::string::npos && r.err.ends_with("\n")) << r.err;
}

TEST(Yresource, DamagedBundlesNeverCrash) {
  Bundle b;
  const std::string good = cli::read_file(b.path);
  std::vector<std::string> variants;
  // The cuts run from an empty file, through positions on both sides of byte 24 where the
  // overwriting below starts, to a file that lacks only its last byte.
  for (std::size_t cut :
       {std::size_t{0}, std::size_t{7}, std::size_t{23}, std::size_t{24}, std::size_t{31},
        good.size() / 3, good.size() / 2, good.size() - 9, good.size() - 1})
    variants.push_back(good.substr(0, cut));
  // Flip bytes throughout the structure and the data.
  for (std::size_t at = 8; at < good.size(); at += good.size() / 97 + 1) {
    // Each variant starts from the good bytes and has a single byte changed; XOR with a nonzero
    // value can never leave it as it was. The step of size / 97 + 1 keeps this to at most 97
    // variants whatever the bundle's size. A bundle of 9700 bytes gives a step of 101 and 96
    // variants.
    std::string damaged = good;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5a);
    variants.push_back(damaged);
  }
  std::string huge = good;
  // Overwrites the sixteen four-byte words from byte 24 up to byte 88. Read as little-endian
  // numbers they all become 0x7fffffff, the largest signed 32-bit value, so offsets and lengths
  // taken from there point far past the end of the file.
  for (std::size_t at = 24; at + 4 <= 24 + 64 && at + 4 <= huge.size(); at += 4)
    huge.replace(at, 4, "\xff\xff\xff\x7f");
  variants.push_back(huge);

  Project p;
  for (std::size_t i = 0; i < variants.size(); i++) {
    // The number in the file name is the index that a failed check prints, which leads back to the
    // variant.
    std::string file = p.dir.file("v" + std::to_string(i));
    cli::write_file(file, variants[i]);
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"list", file},
                                               {"details", file, "/org"},
                                               {"extract", file, "/org/app/data/big.bin"},
                                               {"extract", file, "/org/app/data/bin"}}) {
      cli::Result r = yresource(args);
      // Whatever the damage, an error printed is a failed run and a run that
      // prints none succeeded.
      EXPECT_EQ(r.status, r.err.empty() ? 0 : 1) << args[0] << " " << i << "\n" << r.err;
      // A file too damaged to be recognised must give exactly the two lines of any other unknown
      // file. Other damage may have other messages, and those are not compared.
      if (r.err.starts_with("Don't know")) {
        EXPECT_EQ(r.err, "Don't know how to handle " + file +
                             "\nyresource is built without elf support\n");
      }
    }
  }
}

// A damaged child list whose names hold a NUL byte once sent the walk round
// the same directory for ever.
TEST(Yresource, DamagedChildNamesEndTheWalk) {
  std::string file = std::string(YLEM_SOURCE_DIR) + "/tests/yresource/nul-child-name.yresource";
  cli::Options options;
  // A bound on the run, so that a walk that never ends shows up as a failure instead of holding up
  // the whole test program.
  options.timeout_seconds = 20;
  cli::Result r = cli::run({cli::tool("yresource"), "details", file}, options);
  // The damaged entry is reported, so the run fails.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "The resource at '/org/example/app/ui/main.ui' does not exist\n");
  // One bad entry does not end the listing: the two good ones are still printed.
  EXPECT_EQ(r.out,
            "   546 c /org/example/app/data/words.txt\n"
            "    61 u /org/example/app/ui/style.css\n");
}

// Runs yresource with its standard output sent to `target` by the shell.
cli::Result yresource_to(const std::string &target, const std::vector<std::string> &args) {
  // The words after the script become $0 and $@, so the tool and its arguments reach exec
  // unchanged, whatever characters they contain. Because exec replaces the shell, the status seen
  // is the tool's own.
  std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" > \"$YRESOURCE_OUT\"",
                                cli::tool("yresource")};
  argv.insert(argv.end(), args.begin(), args.end());
  cli::Options options;
  // The target travels in the environment and is expanded inside quotes, so a path with spaces
  // needs no escaping.
  options.env["YRESOURCE_OUT"] = target;
  return cli::run(argv, options);
}

TEST(Yresource, LostOutputFails) {
  if (!cli::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Bundle b;
  // Writes to /dev/full fail with ENOSPC, and the end of this line is the system's text for that
  // error.
  const std::string lost = "Failed to write to standard output: No space left on device\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The texts and listings name the reason of the failure, while `extract` says only that the data
  // was truncated. The 8-byte entry shows that even a loss this small, which could sit in a buffer
  // until the end, must be noticed.
  const std::vector<Case> cases = {
      {{"help"}, lost},
      {{"help", "list"}, lost},
      {{"help", "extract"}, lost},
      {{"list", b.path}, lost},
      {{"details", b.path}, lost},
      {{"extract", b.path, "/org/app/data/bin"}, "Data truncated\n"},
      {{"extract", b.path, "/org/app/data/big.bin"}, "Data truncated\n"},
  };
  for (const Case &c : cases) {
    cli::Result r = yresource_to("/dev/full", c.args);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
}

// Listings far longer than any output buffer, with one path longer than such
// a buffer, come out whole and in order, into a pipe and into a file alike.
TEST(Yresource, LongListingsComeOutWhole) {
  Project p;
  p.write("x", "12345");
  std::string spec = "<yresources><yresource prefix=\"/big\">";
  std::string listing, details;
  // Becomes one path of 80404 characters: "long" and 400 components of a slash and 200 letters
  // each.
  std::string long_path = "long";
  for (int i = 0; i < 400; i++)
    long_path += "/" + std::string(200, static_cast<char>('a' + i % 26));
  spec += "<file alias=\"" + long_path + "\">x</file>";
  listing += "/big/" + long_path + "\n";
  details += "     5 u /big/" + long_path + "\n";
  for (int i = 0; i < 3000; i++) {
    char name[64];
    // The zero-padded number makes the order by name equal to the order of the loop, which is how
    // the expected listing is built. Unpadded, entry-10 would sort before entry-2. The long path
    // comes ahead of them all, since "long" sorts before "many".
    snprintf(name, sizeof name, "many/entry-%05d-with-a-longer-name.txt", i);
    spec += std::string("<file alias=\"") + name + "\">x</file>";
    listing += std::string("/big/") + name + "\n";
    details += std::string("     5 u /big/") + name + "\n";
  }
  spec += "</yresource></yresources>";
  p.write("long.xml", spec);
  ASSERT_EQ(p.compile({"long.xml"}).status, 0);
  std::string bundle = p.dir.file("long.yresource");
  std::string out = p.dir.file("listing");
  for (const auto &[command, expected] :
       std::vector<std::pair<std::string, std::string>>{{"list", listing}, {"details", details}}) {
    cli::Result r = yresource({command, bundle});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << command << ": " << r.out.size() << " bytes";
    // Both commands write to the same file; the shell's > empties it first, so the second result
    // holds nothing of the first.
    r = yresource_to(out, {command, bundle});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(cli::read_file(out) == expected) << command;
  }
}

// A file system that fills up while an entry is copied into a file there
// loses the rest of it, and says so.
TEST(Yresource, FullDiskTruncatesExtract) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Bundle b;
  resources_test::SmallTmpfs small(b.p.dir.file("small"));
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  for (const char *path : {"/org/app/data/big.bin", "/org/app/data/bin"}) {
    // What the previous pass left is removed before the space is filled again. On the first pass
    // there is nothing to remove, and the failure of unlink is ignored.
    unlink(b.p.dir.file("small/out").c_str());
    resources_test::fill(b.p.dir.file("small/fill"));
    cli::Result r = yresource_to(b.p.dir.file("small/out"), {"extract", b.path, path});
    // The shell has already opened the output file by now, so the expected message has to come
    // from the tool's own writing, even for the entry of 8 bytes.
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.err, "Data truncated\n") << path;
  }
}

TEST(Yresource, ExtractsIntoFilesAndPipesAlike) {
  Bundle b;
  for (const auto &[path, expected] :
       std::vector<std::pair<std::string, std::string>>{{"/org/app/data/bin", b.binary},
                                                        {"/org/app/data/big.bin", b.big},
                                                        {"/org/app/icon.svg", "<svg/>"}}) {
    // The same file is reused with a short, a long and again a short entry, so any bytes left over
    // from the long one would show in the last comparison.
    std::string out = b.p.dir.file("extracted");
    cli::Result r = yresource_to(out, {"extract", b.path, path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(cli::read_file(out) == expected) << path;
    r = yresource({"extract", b.path, path});
    EXPECT_TRUE(r.out == expected) << path;
  }
}

// An entry that is there but whose data cannot be inflated is reported as
// damaged, with a failing status, never as missing.
TEST(Yresource, DamagedCompressedEntrySaysSo) {
  Project p;
  std::string text;
  for (int i = 0; i < 20000; i++) text += "entry " + std::to_string(i) + "\n";
  p.write("text.txt", text);
  p.spec("app.xml", "    <file compressed=\"true\">text.txt</file>\n", "/p");
  ASSERT_EQ(p.compile({"--target=app.yresource", "app.xml"}).status, 0);
  const std::string good = cli::read_file(p.dir.file("app.yresource"));
  // The zlib stream starts with its header bytes 0x78 0xda.
  std::size_t stream = good.find("\x78\xda");
  // Without a match `stream` would be npos, and the indexing below would leave the string.
  ASSERT_NE(stream, std::string::npos);
  // Its length is the word in front of it.
  std::size_t length = 0;
  // Puts the four bytes together with the lowest first: 10 27 00 00 in hex gives 0x2710, which is
  // 10000. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended.
  for (int i = 0; i < 4; i++)
    length |= std::size_t{static_cast<unsigned char>(good[stream - 4 + i])} << (8 * i);
  // Shows that the length just read is plausible and keeps the damage offsets below inside the
  // file.
  ASSERT_LE(stream + length, good.size());
  struct Damage {
    const char *name;
    std::size_t at;
  };
  // A zlib header, read as a big-endian number, must be a multiple of 31: 0x78da is 31 * 998, but
  // the changed 0x788f leaves 18 over. The stream ends in a four-byte Adler-32 checksum, so length
  // - 2 hits its third byte. There all the data inflates before the mismatch appears, and the
  // entry must still be refused.
  for (const Damage &d : {Damage{"header", stream + 1}, Damage{"middle", stream + length / 2},
                          Damage{"checksum", stream + length - 2}}) {
    std::string damaged = good;
    damaged[d.at] = static_cast<char>(damaged[d.at] ^ 0x55);
    std::string file = p.dir.file(std::string("damaged-") + d.name);
    cli::write_file(file, damaged);
    cli::Result r = yresource({"extract", file, "/p/text.txt"});
    EXPECT_EQ(r.status, 1) << d.name;
    EXPECT_EQ(r.err, "The resource at '/p/text.txt' is damaged\n") << d.name;
  }
}

}  // namespace
