// Reading and writing yiomodule.cache: which extension points each module
// of a directory implements, one line per module.
#include "yio/io-module-cache.h"

namespace {

// The cast keeps bytes from 0x80 up from counting as negative, so they are accepted, while NUL,
// control characters and spaces are not.
bool is_valid_point_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == ':' || c == 0x7f) return false;
  return true;
}

void problem(std::vector<std::string> *problems, size_t line, const std::string &what) {
  if (problems) problems->push_back("line " + std::to_string(line) + ": " + what);
}

}  // namespace

bool y_io_module_file_name_is_valid(std::string_view name) {
  // More than 5 characters means "lib" and ".so" cannot overlap; "lib.so" is the shortest name
  // accepted.
  return name.size() > 5 && name.starts_with("lib") && name.ends_with(".so") &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::vector<YIOModuleCacheEntry> y_io_module_cache_parse(std::string_view text,
                                                         std::vector<std::string> *problems) {
  std::vector<YIOModuleCacheEntry> entries;
  size_t number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Empty lines are counted too, so reported numbers match the file.
    number++;
    if (line.empty()) continue;
    size_t colon = line.find(": ");
    if (colon == std::string_view::npos) {
      problem(problems, number, "no ': ' after the module name");
      continue;
    }
    std::string_view file = line.substr(0, colon);
    if (!y_io_module_file_name_is_valid(file)) {
      problem(problems, number,
              "'" + std::string(file) + "' is not a module file name of the directory");
      continue;
    }
    YIOModuleCacheEntry entry;
    entry.file_name = std::string(file);
    std::string_view list = line.substr(colon + 2);
    bool ok = true;
    while (!list.empty()) {
      size_t comma = list.find(',');
      std::string_view point = list.substr(0, comma);
      if (!is_valid_point_name(point)) {
        ok = false;
        break;
      }
      entry.points.emplace_back(point);
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      // Catches a trailing comma: after "a," the list is empty and the loop would otherwise end as
      // a success.
      if (comma != std::string_view::npos && list.empty()) ok = false;
    }
    // One bad point drops the entry, including the points already collected.
    if (!ok) {
      problem(problems, number, "bad extension point list for '" + entry.file_name + "'");
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}
