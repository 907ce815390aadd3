// Reads arbitrary resource specification text in-process: the element
// grammar, attributes, resource paths and duplicate checks, then the bundle
// table with its directory entries. Files are only looked up, never read.
#include "resource-compiler.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <sys/stat.h>

// The names the seeds use exist, so that inputs get past the file lookup.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  char dir[] = "/tmp/resource-spec-fuzz-XXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 0;
  mkdir("ui", 0755);
  for (const char *name : {"a", "b", "x", "y", "z", "main.ui", "README.txt", "ui/main.ui",
                           "ui/app.css", "words.txt", "-dash"})
    if (FILE *f = fopen(name, "w")) fclose(f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  ParsedResources parsed = parse_resource_contents(text, "fuzz.yresource.xml", nullptr);
  if (!parsed.ok) return 0;
  // Stand-in stored values: the table only links and places them.
  for (auto &[path, file] : parsed.files->entries) file.spill_size = 20;
  YvdbHashTablePtr table = build_bundle_table(*parsed.files);
  return 0;
}
