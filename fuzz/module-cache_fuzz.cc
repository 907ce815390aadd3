// Arbitrary bytes as a module cache: every entry taken is a bare module file
// name with well-formed extension point names, and writing the entries out
// again parses back to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "yio/io-module-cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> problems;
  std::vector<YIOModuleCacheEntry> entries = y_io_module_cache_parse(text, &problems);
  std::string again;
  for (const auto &e : entries) {
    if (!y_io_module_file_name_is_valid(e.file_name)) abort();
    again += e.file_name + ": ";
    for (size_t i = 0; i < e.points.size(); i++) again += (i ? "," : "") + e.points[i];
    again += "\n";
  }
  std::vector<YIOModuleCacheEntry> reparsed = y_io_module_cache_parse(again, nullptr);
  if (reparsed.size() != entries.size()) abort();
  for (size_t i = 0; i < entries.size(); i++)
    if (reparsed[i].file_name != entries[i].file_name || reparsed[i].points != entries[i].points)
      abort();
  return 0;
}
