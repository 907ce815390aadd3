// The resource compiler's core, shared by ylem-compile-resources, its tests
// and its fuzz target: reading the resource file into the file map or the
// bundle table, writing the bundle, and the generated source and header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "yvdb-builder.h"

class ResourceSpill;

// Set by the driver before the resource file is read.
extern std::vector<std::string> *sourcedirs;  // null when --sourcedir was not given
extern char *xmllint;                         // null when no XML program was located
extern char *rastkit_pixdata;                 // null when no pixel-data program was located

struct FileData {
  std::string filename;
  std::size_t size = 0;
  unsigned flags = 0;
  // Where the entry's stored value lies in the spill file.
  std::uint64_t spill_offset = 0;
  std::size_t spill_size = 0;
};

// Resource path to file data. Entries keep the order of the resource file,
// so that repeated runs write identical bundles and dependency lists.
struct FileMap {
  std::vector<std::pair<std::string, FileData>> entries;
  std::unordered_map<std::string, std::size_t> index;

  bool contains(const std::string &path) const { return index.count(path) != 0; }
  void insert(std::string path, FileData data) {
    index.emplace(path, entries.size());
    entries.emplace_back(std::move(path), std::move(data));
  }
};

// What parse_resource_file yields: the file map in dependency mode, else the
// bundle table, whose values lie in the spill. Empty after a failure, whose
// message has been printed.
struct ParsedResources {
  bool ok = false;
  std::unique_ptr<FileMap> files;
  YvdbHashTablePtr table;
};

// Reads the resource file. With `spill` (bundle, source and header modes)
// every file is read, preprocessed and compressed in the resource file's
// order and its stored value appended to the spill; without, only the file
// map is made.
ParsedResources parse_resource_file(const char *filename, ResourceSpill *spill);
ParsedResources parse_resource_contents(std::string_view contents, const char *filename,
                                        ResourceSpill *spill);

// The directory entry for `key`, created with its ancestors as needed.
// `key` is cut short in place. New directories are linked to their parents
// at once, or, with `links`, recorded there to be linked later.
YvdbItem *get_parent(YvdbHashTable *table, char *key, std::size_t length,
                     std::vector<std::pair<YvdbItem *, YvdbItem *>> *links = nullptr);

// The bundle table of a file map whose entries lie in the spill.
YvdbHashTablePtr build_bundle_table(const FileMap &files);

// The C identifier prefix derived from a resource file name.
std::string derive_c_name(const char *srcfile);

void write_resource_header(FILE *file, const char *c_name, const char *linkage,
                           bool manual_register);
void write_resource_source(FILE *file, const unsigned char *data, std::size_t data_size,
                           const char *c_name, const char *c_name_no_underscores,
                           const char *linkage, bool manual_register);

// What the command line asks for.
struct ResourceCompileRequest {
  std::string srcfile;
  std::optional<std::string> target;
  std::optional<std::string> c_name;
  std::optional<std::vector<std::string>> sourcedirs;
  bool generate_automatic = false;
  bool generate_header = false;
  bool generate_source = false;
  bool generate_dependencies = false;
  bool manual_register = false;
  bool internal = false;
};

// Does the work of one run, printing its messages; returns the exit status.
int compile_resources(ResourceCompileRequest request);
