// The module cache that yio-querymodules writes beside the modules: one
// line per module, "FILE: POINT,POINT\n". Only bare module file names of
// the directory itself are taken; anything else is reported and skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct YIOModuleCacheEntry {
  std::string file_name;            // a bare lib*.so name
  std::vector<std::string> points;  // may be empty
};

// Whether `name` may name a module of a directory: "lib*.so", no directory part.
bool y_io_module_file_name_is_valid(std::string_view name);

// The entries of a cache's text in file order; each skipped line adds one
// sentence to *problems (which may be null).
std::vector<YIOModuleCacheEntry> y_io_module_cache_parse(std::string_view text,
                                                         std::vector<std::string> *problems);
