// The command line and the driver: arguments, directory scan, sort order,
// rollback, "--strict", "--dry-run", "--targetdir" and "--schema-file".
#include "schema-cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using schema_cli::compile;
using schema_cli::FileFailed;
using schema_cli::schemalist;

// The tests join this name to a directory of their own, so checks for a written output and for an
// absent one look at the same name.
const std::string kOutput = "yschemas.compiled";

TEST(Driver, NeedsExactlyOneDirectory) {
  cli::TempDir dir;
  // The first element spells out its type, from which the loop deduces a list of vectors; the
  // second is converted to it. It names the same directory twice, so the count is of arguments and
  // not of distinct directories.
  for (const auto &args : {std::vector<std::string>{}, {dir.path(), dir.path()}}) {
    cli::Result r = compile(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "You should give exactly one directory name\n");
  }
}

TEST(Driver, UnknownOptionFails) {
  cli::Result r = compile({"--no-such-option", "."});
  EXPECT_EQ(r.status, 1);
  // This has to be an ASSERT: back() on an empty string is undefined. The wording of the message
  // is left open, and just the closing newline is checked.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_EQ(r.out, "");
}

TEST(Driver, HelpShowsSummaryButNotTheHiddenOption) {
  cli::Result r = compile({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("DIRECTORY"), std::string::npos);
  // The summary is searched as one piece, so its line breaks have to match too.
  EXPECT_NE(r.out.find("Compile all YSettings schema files into a schema cache.\n"
                       "Schema files are required to have the extension .yschema.xml,\n"
                       "and the cache file is called yschemas.compiled."),
            std::string::npos);
  // The texts are looked up one by one, which leaves the order and column layout of the option
  // list free.
  for (const char *text :
       {"--targetdir", "where to store the yschemas.compiled file", "--strict",
        "Abort on any errors in schemas", "--dry-run", "Do not write the yschema.compiled file",
        "--allow-any-name", "Do not enforce key name restrictions"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  // The name is searched without its dashes, so a mention of it anywhere in the help fails the
  // test. The option itself works, as the tests that pass --schema-file show.
  EXPECT_EQ(r.out.find("schema-file"), std::string::npos);
}

TEST(Driver, MissingDirectoryFails) {
  cli::TempDir dir;
  // The name is taken inside a fresh temporary directory, so nothing can exist there by chance.
  cli::Result r = compile({dir.file("absent")});
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
}

TEST(Driver, NoSourcesRemovesTheOutput) {
  // "existing" says whether an old output is put in place first, which decides between the two
  // messages. The last case pins that --dry-run does not hold back this removal.
  struct Case {
    bool existing;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {false, {}, "No schema files found: doing nothing.\n"},
      {true, {}, "No schema files found: removed existing output file.\n"},
      {true, {"--dry-run"}, "No schema files found: removed existing output file.\n"},
  };
  for (const Case &c : cases) {
    cli::TempDir dir;
    // Neither an override file nor a file with another extension counts as a schema source, so the
    // directory is treated as having none.
    cli::write_file(dir.file("a.yschema.override"), "[s]\nk=1\n");
    cli::write_file(dir.file("notes.txt"), "");
    if (c.existing) cli::write_file(dir.file(kOutput), "old");
    std::vector<std::string> args = c.args;
    args.push_back(dir.path());
    cli::Result r = compile(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    // This holds for both kinds of case: without an old output none is made, and with one it is
    // gone.
    EXPECT_FALSE(cli::file_exists(dir.file(kOutput)));
  }
}

TEST(Driver, NoSourcesRemovesTheOutputInTheTargetDirectory) {
  cli::TempDir src, target;
  cli::write_file(target.file(kOutput), "old");
  // A file of the same name in the source directory has to survive: the removal follows
  // --targetdir and not the directory that was scanned.
  cli::write_file(src.file(kOutput), "keep");
  cli::Result r = compile({"--targetdir", target.path(), src.path()});
  EXPECT_EQ(r.out, "No schema files found: removed existing output file.\n");
  EXPECT_FALSE(cli::file_exists(target.file(kOutput)));
  EXPECT_TRUE(cli::file_exists(src.file(kOutput)));
}

// Plain byte order over all four names would start with B.yschema.xml, as 'B' is 0x42 and 'a' is
// 0x61, and "zero" would then extend a "two" that does not exist yet. With the enum sources first,
// a.enums.xml defines "one", b.enums.xml builds "two" on it, and both schema files find what they
// need.
TEST(Driver, EnumSourcesComeFirstThenByteOrder) {
  cli::TempDir dir;
  // Each file needs what the one before it in the sort order defined.
  cli::write_file(dir.file("b.enums.xml"), schemalist("<schema id='two' extends='one'/>"));
  cli::write_file(dir.file("a.enums.xml"),
                  schemalist("<enum id='e'><value nick='aa' value='1'/></enum>"
                             "<schema id='one'/>"));
  cli::write_file(dir.file("a.yschema.xml"),
                  schemalist("<schema id='three' extends='two'><key name='k' enum='e'>"
                             "<default>'aa'</default></key></schema>"));
  cli::write_file(dir.file("B.yschema.xml"), schemalist("<schema id='zero' extends='two'/>"));
  // --strict turns a wrong order into a failed run; without it the file would be skipped and the
  // status would stay 0.
  cli::Result r = compile({"--strict", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(cli::file_exists(dir.file(kOutput)));
}

TEST(Driver, FailedSecondFileIsRolledBack) {
  cli::TempDir dir;
  cli::write_file(dir.file("a.yschema.xml"), schemalist("<schema id='a'/>"));
  const std::string bad = dir.file("b.yschema.xml");
  // The failure comes after "b" was defined: the whole file goes.
  cli::write_file(bad, schemalist("<schema id='b'/><schema id='c'>x</schema>"));
  cli::write_file(dir.file("c.yschema.xml"), schemalist("<schema id='d' extends='b'/>"));

  cli::Result r = compile({dir.path()});
  EXPECT_EQ(r.status, 0);
  // The cut keeps the newline. If there is none, npos + 1 wraps to 0 and the piece is empty.
  std::string first_message = r.err.substr(0, r.err.find('\n') + 1);
  EXPECT_TRUE(FileFailed(first_message, bad, "text may not appear inside <schema>"));
  // "b" is gone, so the file that extends it fails too.
  EXPECT_NE(r.err.find("<schema id='d'> extends not yet existing schema 'b'"), std::string::npos);
  // Two of three files failed, yet the output is written from what "a.yschema.xml" defined.
  EXPECT_TRUE(cli::file_exists(dir.file(kOutput)));

  // The first run left an output behind, which would spoil the check below that the strict run
  // writes none.
  std::remove(dir.file(kOutput).c_str());
  r = compile({"--strict", dir.path()});
  EXPECT_EQ(r.status, 1);
  // The whole of r.err is compared here, not its first line: the strict run ends at this file and
  // reports nothing about c.yschema.xml.
  EXPECT_TRUE(FileFailed(r.err, bad, "text may not appear inside <schema>", true));
  EXPECT_FALSE(cli::file_exists(dir.file(kOutput)));
}

// Many files, some needing an earlier one (not a type source) and some
// clashing with one: the messages come in file order, as from reading the
// files one after another, and "--strict" stops at the first failure.
TEST(Driver, ManyFilesReportInFileOrder) {
  cli::TempDir dir;
  // "base" sits in the file that sorts first, so the later files can extend it or clash with it.
  cli::write_file(dir.file("f00.yschema.xml"), schemalist("<schema id='base'/>"));
  struct Expected {
    std::string line;  // a warning line, or the failing file's path
    bool failure;
  };
  std::vector<Expected> expected;
  for (int k = 1; k < 40; k++) {
    // The zero padding makes byte order agree with number order: "f02" sorts before "f10", while
    // "f2" would come after it.
    std::string n = std::to_string(k),
                path = dir.file("f" + std::string(k < 10 ? "0" : "") + n + ".yschema.xml");
    std::string body;
    switch (k % 4) {
      case 0:
      case 1: {
        // For k = 4 this gives "/desktop/w4/" and for k = 5 "/apps/w5/", so both prefixes draw the
        // warning.
        std::string schema_path = (k % 4 ? "/apps/w" : "/desktop/w") + n + "/";
        body = "<schema id='w" + n + "' path='" + schema_path +
               "'><key name='k' type='i'>"
               "<default>" +
               n + "</default></key></schema>";
        expected.push_back({"warning: Schema 'w" + n + "' has path '" + schema_path +
                                "'.  Paths starting with '/apps/', '/desktop/' or '/system/' "
                                "are deprecated.",
                            false});
        break;
      }
      // No message is expected here. From f06 on, this also shows that rolling back an earlier
      // clashing file, such as f03, leaves the "base" of f00 in place.
      case 2: body = "<schema id='x" + n + "' extends='base'/>"; break;
      case 3:
        // The new schema comes before the clash, so the file has something to roll back when it
        // fails.
        body = "<schema id='y" + n + "'/><schema id='base'/>";
        expected.push_back({path, true});
        break;
    }
    cli::write_file(path, schemalist(body));
  }
  const std::string clash = ": <schema id='base'> already specified.  ";
  for (bool strict : {false, true}) {
    std::vector<std::string> args = {"--dry-run", dir.path()};
    // The option goes to the front, which keeps the directory as the last argument.
    if (strict) args.insert(args.begin(), "--strict");
    cli::Result r = compile(args);
    EXPECT_EQ(r.status, strict ? 1 : 0);
    std::vector<std::string> lines;
    // The loop collects newline-terminated lines without their newline; text after the last
    // newline would be dropped.
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(r.err.substr(at, end - at));
    // Without --strict all 29 entries are due: 19 warnings and 10 failures. With it the loop stops
    // at index 1, the failure of f03, after the warning of f01, so two lines are due. The loop
    // needs no bound because the list holds a failure.
    size_t want = expected.size();
    if (strict)
      for (want = 0; !expected[want].failure; want++) {
      }
    // The ASSERT keeps expected[i] within range in the loop below.
    ASSERT_EQ(lines.size(), strict ? want + 1 : want) << r.err;
    for (size_t i = 0; i < lines.size(); i++) {
      const Expected &e = expected[i];
      if (!e.failure) {
        EXPECT_EQ(lines[i], e.line);
        continue;
      }
      std::string tail = clash + (strict ? "--strict was specified; exiting."
                                         : "This entire file has been ignored.");
      // rfind with position 0 tests for a prefix. The position within the file that follows "line"
      // is left open.
      EXPECT_EQ(lines[i].rfind(e.line + ": Error on line ", 0), 0u) << lines[i];
      // The size is compared first, since the subtraction would wrap around for a line shorter
      // than the tail.
      EXPECT_TRUE(lines[i].size() > tail.size() &&
                  lines[i].compare(lines[i].size() - tail.size(), tail.size(), tail) == 0)
          << lines[i];
    }
  }
}

TEST(Driver, DryRunChecksButWritesNothing) {
  cli::TempDir dir;
  const std::string bad = dir.file("a.yschema.xml");
  // The upper-case key name is the fault that both runs have to find, so --dry-run still does the
  // full check.
  cli::write_file(bad, schemalist("<schema id='s'><key name='K' type='s'/></schema>"));
  const std::string message = "invalid name 'K': names must begin with a lowercase letter";
  cli::Result r = compile({"--dry-run", dir.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(FileFailed(r.err, bad, message));
  r = compile({"--dry-run", "--strict", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(FileFailed(r.err, bad, message, true));
  EXPECT_FALSE(cli::file_exists(dir.file(kOutput)));
}

TEST(Driver, TargetDirectory) {
  cli::TempDir src, target;
  cli::write_file(src.file("a.yschema.xml"), schemalist("<schema id='a'/>"));
  cli::Result r = compile({"--targetdir", target.path(), src.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(cli::file_exists(target.file(kOutput)));
  EXPECT_FALSE(cli::file_exists(src.file(kOutput)));
  std::string first = cli::read_file(target.file(kOutput));
  // The output starts with these eight bytes, so the test sees real content and not just an empty
  // file.
  EXPECT_EQ(first.substr(0, 8), "YVariant");

  // A missing target directory is not created on demand; the run fails.
  r = compile({"--targetdir", target.file("absent"), src.path()});
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
}

TEST(Driver, OutputBeyondTheFileFormatFailsCleanly) {
  cli::TempDir dir;
  // A schema id is stored as a key, whose size field has 16 bits.
  cli::write_file(dir.file("a.yschema.xml"),
                  schemalist("<schema id='" + std::string(70000, 'a') + "'/>"));
  cli::Result r = compile({dir.path()});
  // The run fails even without --strict: 70000 bytes exceed the 65535 that 16 bits can hold, and
  // the file is not merely skipped as a bad source would be.
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.err.empty());
  // The first newline is also the last character, so the message is exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
  EXPECT_FALSE(cli::file_exists(dir.file(kOutput)));
}

TEST(Driver, SchemaFilesKeepTheirOrderAndSkipOverrides) {
  cli::TempDir dir, target;
  // A scan would take the enums file first, so the failure below shows that files given by
  // --schema-file are not sorted.
  const std::string schemas = dir.file("s.yschema.xml");
  const std::string enums = dir.file("t.enums.xml");
  cli::write_file(schemas,
                  schemalist("<schema id='s'><key name='k' enum='e'><default>'aa'</default>"
                             "</key></schema>"));
  cli::write_file(enums, schemalist("<enum id='e'><value nick='aa' value='1'/>"
                                    "<value nick='bb' value='2'/></enum>"));
  cli::write_file(dir.file("x.yschema.override"), "[s]\nk='nope'\n");

  // Given order: the key's type is not yet defined.
  cli::Result r =
      compile({"--schema-file", schemas, "--schema-file", enums, "--targetdir", target.path()});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(FileFailed(r.err, schemas, "<enum id='e'> not (yet) defined."));

  // The other order works, and the broken override file is never read.
  r = compile(
      {"--schema-file", enums, "--schema-file", schemas, "--targetdir", target.path(), dir.path()});
  // The directory is given as well, but --targetdir decides where the output goes.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(cli::file_exists(target.file(kOutput)));
  EXPECT_FALSE(cli::file_exists(dir.file(kOutput)));
}

TEST(Driver, SchemaFileWithoutDirectoryWritesToTheCurrentDirectory) {
  cli::TempDir dir, cwd;
  const std::string schemas = dir.file("s.yschema.xml");
  cli::write_file(schemas, schemalist("<schema id='s'/>"));
  // The second argument sets the working directory, which keeps the output out of the directory
  // the tests run in.
  cli::Result r = compile({"--schema-file", schemas}, cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(cli::file_exists(cwd.file(kOutput)));
}

// Under --strict a source that cannot be read fails the run as a bad one
// does, and the old output stays; without it the source is left out.
TEST(Driver, UnreadableSourceFailsUnderStrict) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool replaced;
  } cases[] = {{{}, 0, true}, {{"--strict"}, 1, false}};
  for (const Case &c : cases) {
    cli::TempDir dir;
    cli::write_file(dir.file("a.yschema.xml"), schemalist("<schema id='a'/>"));
    // A directory with a source's name passes the extension filter and then fails on reading.
    // Unlike a file without read permission, this also works when the tests run as root.
    ASSERT_EQ(mkdir(dir.file("b.yschema.xml").c_str(), 0755), 0);  // read() fails: EISDIR
    cli::write_file(dir.file(kOutput), "previous");
    std::vector<std::string> args = c.args;
    args.push_back(dir.path());
    cli::Result r = compile(args);
    EXPECT_EQ(r.status, c.status);
    std::string message =
        "Failed to read file '" + dir.file("b.yschema.xml") + "': Is a directory\n";
    // The status doubles as the strict flag: 1 adds the second line.
    EXPECT_EQ(r.err, c.status ? message + "--strict was specified; exiting.\n" : message);
    // The marker text tells an untouched output from one newly compiled from a.yschema.xml alone.
    EXPECT_EQ(cli::read_file(dir.file(kOutput)) != "previous", c.replaced);
  }
}

// A source the markup parser runs out of memory on is no bad source to be
// skipped: the run ends with "Out of memory" and keeps the old output.
TEST(Driver, OutOfMemoryWhileParsingKeepsTheOutput) {
  if (!cli::kAddressSpaceCanBeLimited)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
  cli::TempDir dir;
  cli::write_file(dir.file("a.yschema.xml"), schemalist("<schema id='a'/>"));
  // One token of 24 MB, which the parser buffers whole, past the 64 MB limit.
  cli::write_file(dir.file("b.yschema.xml"),
                  schemalist("<schema id='b' path='/" + std::string(24 << 20, 'x') + "/'/>"));
  cli::write_file(dir.file(kOutput), "previous");
  // "ulimit -v" counts in KiB, so 65536 is 64 MiB. The tool arrives as $0 and the directory as $1,
  // which avoids quoting them in the script, and exec replaces the shell, so the status and
  // messages are the tool's own.
  cli::Result r = cli::run({"/bin/sh", "-c", "ulimit -v 65536 && exec \"$0\" \"$1\"",
                            cli::tool("ylem-compile-schemas"), dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ylem-compile-schemas: Out of memory\n");
  EXPECT_EQ(cli::read_file(dir.file(kOutput)), "previous");
  std::error_code ec;
  // The three entries are the two sources and the old output. With the error code, a directory
  // that cannot be opened gives an end iterator and a distance of 0, which fails the check instead
  // of throwing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path(), ec),
                          std::filesystem::directory_iterator()),
            3)
      << "a temporary file was left";
}

}  // namespace
