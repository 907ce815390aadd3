// C++ side of the resource facility (the C API is <yio/yio.h>).
#pragma once

#include <yio/yio.h>

#include "ylem/ptr.h"
#include "ylem/variant.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file entry as the bundle stores it, read in place.
struct YResourceEntry {
  yuint32 size = 0;   // the content's length
  yuint32 flags = 0;  // Y_RESOURCE_FLAGS_COMPRESSED or 0
  // The stored bytes: a zlib stream, or the content and a zero byte.
  // Valid while both the entry and the resource live.
  const void *data = nullptr;
  std::size_t n_data = 0;
  YPtr<YVariant, y_variant_unref> keep;
};

// The file entry at `path` without copying or inflating it; false with a
// Y_RESOURCE_ERROR (not found, or damaged) otherwise.
bool y_resource_find_entry(YResource *resource, const char *path, YResourceEntry *entry,
                           YError **error);

// One child of a directory, with what y_resource_get_info says of it.
struct YResourceChild {
  // The bundle's own bytes (a directory's end in "/"), valid while the
  // resource lives: a walk over many entries copies no names.
  std::string_view name;
  bool is_file = false;
  yuint32 size = 0;
  yuint32 flags = 0;
};

// The children of a directory of one resource in stored order, each read
// once; nullopt with a "not found" error when the resource has no directory
// `path` (a missing trailing "/" is added).
std::optional<std::vector<YResourceChild>> y_resource_list_entries(YResource *resource,
                                                                   const std::string &path,
                                                                   YError **error);
// Their names alone.
std::optional<std::vector<std::string>> y_resource_list_directory(YResource *resource,
                                                                  const std::string &path);

using YResourcePtr = YPtr<YResource, y_resource_unref>;
using YBytesPtr = YPtr<YBytes, y_bytes_unref>;
