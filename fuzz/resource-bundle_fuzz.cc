// Opens the input as a resource bundle and walks it as yresource does:
// enumerate every directory, read the info and the data of every entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ylem/strfuncs.h"
#include "yio/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  YBytes *bytes = y_bytes_new(data, size);
  YResource *resource = y_resource_new_from_data(bytes, nullptr);
  // The resource is used after this unref, so it has to keep whatever hold on the bytes it needs.
  y_bytes_unref(bytes);
  if (!resource) return 0;

  // A stack of directories still to visit, last in, first out. No separator is added when paths
  // are joined, so a directory's name must bring its own slash: "/" and "a/" give "/a/", then "b"
  // gives "/a/b".
  std::vector<std::string> dirs{"/"};
  // The cap bounds the work on an input whose directories lead to ever more directories.
  for (std::size_t visited = 0; !dirs.empty() && visited < 4096; visited++) {
    std::string dir = dirs.back();
    dirs.pop_back();
    char **children =
        y_resource_enumerate_children(resource, dir.c_str(), Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    for (char **c = children; c && *c; c++) {
      std::string path = dir + *c;
      ysize entry_size = 0;
      yuint32 flags = 0;
      // An entry without info is taken for a directory and queued.
      if (y_resource_get_info(resource, path.c_str(), Y_RESOURCE_LOOKUP_FLAGS_NONE, &entry_size,
                              &flags, nullptr)) {
        if (YBytes *content = y_resource_lookup_data(resource, path.c_str(),
                                                     Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
          // The size reported by the info must match the data handed out; the trap turns a
          // mismatch into a crash the fuzzer records.
          if (y_bytes_get_size(content) != entry_size) __builtin_trap();
          y_bytes_unref(content);
        }
      } else {
        dirs.push_back(path);
      }
    }
    y_strfreev(children);
  }
  // These paths are looked up whatever the bundle holds, to try the root, an empty path, and
  // trailing and doubled slashes. Either result is accepted.
  for (const char *path : {"/", "", "/a", "/a/", "//"}) {
    if (YBytes *content =
            y_resource_lookup_data(resource, path, Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr))
      y_bytes_unref(content);
  }
  y_resource_unref(resource);
  return 0;
}
