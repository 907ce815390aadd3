// Records and operations that the parts of ylem-compile-resources share:
// reading the resource file into the file map or the bundle table, and
// writing the generated source and header.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "yvdb/yvdb-builder.h"

// Set by the driver before the resource file is read.
extern std::vector<std::string> *sourcedirs;  // null when --sourcedir was not given
extern char *xmllint;                          // null when no XML program was located
extern char *rastkit_pixdata;                  // null when no pixel-data program was located

struct FileData {
  std::string filename;
  void *content = nullptr;  // malloc'd; owned until handed to the bundle value
  std::size_t content_size = 0;
  std::size_t size = 0;
  unsigned flags = 0;

  FileData() = default;
  FileData(const FileData &) = delete;
  FileData &operator=(const FileData &) = delete;
  ~FileData();
};
void file_data_free(FileData *data);

// Resource path to file data. Entries keep the order of the resource file,
// so that repeated runs write identical bundles and dependency lists.
struct FileMap {
  std::vector<std::pair<std::string, std::unique_ptr<FileData>>> entries;
  std::unordered_map<std::string, std::size_t> index;

  bool contains(const std::string &path) const { return index.count(path) != 0; }
  void insert(std::string path, std::unique_ptr<FileData> data) {
    index.emplace(path, entries.size());
    entries.emplace_back(std::move(path), std::move(data));
  }
};

// What parse_resource_file yields: the file map in dependency mode, else the
// bundle table. Empty after a failure, whose message has been printed.
struct ParsedResources {
  bool ok = false;
  std::unique_ptr<FileMap> files;
  YvdbHashTablePtr table;
};

ParsedResources parse_resource_file(const char *filename, bool collect_data);

// The directory entry for `key`, created with its ancestors as needed.
// `key` is cut short in place.
YvdbItem *get_parent(YvdbHashTable *table, char *key, std::size_t length);

// The C identifier prefix derived from a resource file name.
std::string derive_c_name(const char *srcfile);

void write_resource_header(FILE *file, const char *c_name, const char *linkage,
                           bool manual_register);
void write_resource_source(FILE *file, const unsigned char *data, std::size_t data_size,
                           const char *c_name, const char *c_name_no_underscores,
                           const char *linkage, bool manual_register);
