// The file-writing programs and the fixtures that run them.
#include "writers.h"

#include <filesystem>

namespace faults {

namespace {

std::string named(const cli::TempDir &out, const char *name) { return out.file(name); }

}  // namespace

// The table is built on the first call and shared by reference afterwards. Its lambdas capture
// nothing, which lets them convert to the plain function pointers of Writer. Callers take the path
// from output_in() first and hand it to prepare().
const std::vector<Writer> &writers() {
  static const std::vector<Writer> all = {
      {"ylem-compile-schemas",
       [](const cli::TempDir &dir, const std::string &output) {
         cli::write_file(dir.file("a.yschema.xml"), "<schemalist><schema id='a'/></schemalist>");
         // Only a directory is passed on, so the file name given by output_in() has to be the one
         // the program itself uses: /tmp/o/yschemas.compiled becomes /tmp/o.
         std::string target = std::filesystem::path(output).parent_path();
         return std::vector<std::string>{cli::tool("ylem-compile-schemas"), "--targetdir", target,
                                         dir.path()};
       },
       [](const cli::TempDir &out) { return named(out, "yschemas.compiled"); }},
      {"ylem-compile-resources",
       [](const cli::TempDir &dir, const std::string &output) {
         cli::write_file(dir.file("x"), "x");
         // The name x is looked up under --sourcedir, so it must match the file written just
         // above.
         cli::write_file(dir.file("r.xml"),
                         "<yresources><yresource prefix='/p'><file>x</file></yresource>"
                         "</yresources>");
         return std::vector<std::string>{cli::tool("ylem-compile-resources"),
                                         "--sourcedir",
                                         dir.path(),
                                         "--target",
                                         output,
                                         dir.file("r.xml")};
       },
       [](const cli::TempDir &out) { return named(out, "r.yresource"); }},
      {"yio-querymodules",
       [](const cli::TempDir &, const std::string &output) {
         // The module goes beside the output, leaving the input directory unused; a test that
         // counts directory entries must do so after prepare().
         std::string modules = std::filesystem::path(output).parent_path();
         // copy_file throws if the destination exists, so each call needs a fresh output
         // directory.
         std::filesystem::copy_file(std::string(TEST_MODULE_DIR) + "/libtwo.so",
                                    modules + "/libtwo.so");
         return std::vector<std::string>{cli::tool("yio-querymodules"), modules};
       },
       [](const cli::TempDir &out) { return named(out, "yiomodule.cache"); }},
      {"ytester",
       [](const cli::TempDir &, const std::string &output) {
         // No input files are needed here, only an existing executable.
         return std::vector<std::string>{cli::tool("ytester"), "-q", "-o", output, "/bin/true"};
       },
       [](const cli::TempDir &out) { return named(out, "report.xml"); }},
  };
  return all;
}

}  // namespace faults
