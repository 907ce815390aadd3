// A directory listing that fails part-way (a read error after the
// directory was opened) is not taken for the whole directory: every program that
// lists a directory to build an output fails with a message, and its old
// output stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"

namespace {

struct ListingUser {
  const char *name;
  // Fills the directory with sources and a good output; returns the output.
  std::string (*prepare)(const cli::TempDir &dir);
  std::vector<std::string> (*argv)(const cli::TempDir &dir);
};

std::string prepare_schemas(const cli::TempDir &dir) {
  for (const char *id : {"a", "b"})
    cli::write_file(dir.file(std::string(id) + ".yschema.xml"),
                    "<schemalist><schema id='" + std::string(id) + "'/></schemalist>");
  EXPECT_EQ(cli::run({cli::tool("ylem-compile-schemas"), dir.path()}).status, 0);
  return dir.file("yschemas.compiled");
}

std::string prepare_modules(const cli::TempDir &dir) {
  std::filesystem::copy_file(std::string(TEST_MODULE_DIR) + "/libtwo.so", dir.file("libtwo.so"));
  EXPECT_EQ(cli::run({cli::tool("yio-querymodules"), dir.path()}).status, 0);
  return dir.file("yiomodule.cache");
}

const ListingUser kListingUsers[] = {
    {"ylem-compile-schemas", prepare_schemas,
     [](const cli::TempDir &dir) {
       return std::vector<std::string>{cli::tool("ylem-compile-schemas"), dir.path()};
     }},
    {"yio-querymodules", prepare_modules,
     [](const cli::TempDir &dir) {
       return std::vector<std::string>{cli::tool("yio-querymodules"), dir.path()};
     }},
};

TEST(FailedListing, FailsAndKeepsTheOldOutput) {
  for (const ListingUser &user : kListingUsers) {
    SCOPED_TRACE(user.name);
    cli::TempDir dir;
    std::string output = user.prepare(dir);
    std::string before = cli::read_file(output);
    ASSERT_FALSE(before.empty());

    // Every read of the directory fails after it was opened: taken for an
    // empty directory, the output was removed.
    cli::Result r = cli::run_with_fault("getdents64:error=EIO", user.argv(dir));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error reading directory '" + dir.path() + "': Input/output error\n");
    EXPECT_EQ(cli::read_file(output), before);
  }
}

}  // namespace
