// C++ side of the resource facility (the C API is <yio/yio.h>).
#pragma once

#include <yio/yio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The children of a directory of one resource, or nullopt when the resource
// has no such directory. `path` must end in "/".
std::optional<std::vector<std::string>> y_resource_list_directory(YResource *resource,
                                                                  const std::string &path);

struct YResourceUnref {
  void operator()(YResource *resource) const { y_resource_unref(resource); }
};
using YResourcePtr = std::unique_ptr<YResource, YResourceUnref>;

struct YBytesUnref {
  void operator()(YBytes *bytes) const { y_bytes_unref(bytes); }
};
using YBytesPtr = std::unique_ptr<YBytes, YBytesUnref>;
