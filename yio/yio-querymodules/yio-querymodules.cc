// yio-querymodules: writes the module cache of each directory it is given,
// one line per module that answers its query function.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ylem/error.h"
#include "ylem/dir.h"
#include "ylem/fileutils.h"
#include "ylem/oom.h"
#include "ylem/output.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"
#include "ymodule/module.h"
#include "yobject/type.h"

namespace {

using QueryFunc = char **(*)();

bool is_valid_module_name(const char *basename) {
  return y_str_has_prefix(basename, "lib") && y_str_has_suffix(basename, ".so");
}

// The line for the module at `path`, or false when it has nothing to say.
bool query_module(const char *path, const char *name, std::string &lines) {
  // Loading reads the file: anything but a regular file (a FIFO, a device)
  // could block the run forever or have side effects.
  if (!y_file_test(path, Y_FILE_TEST_IS_REGULAR)) return false;
  YModule *module = y_module_open(path, Y_MODULE_BIND_LAZY | Y_MODULE_BIND_LOCAL);
  if (!module) return false;
  void *symbol = nullptr;
  bool answered = false;
  if (y_module_symbol(module, "y_io_module_query", &symbol) && symbol) {
    char **points = reinterpret_cast<QueryFunc>(symbol)();
    if (points) {
      char *joined = y_strjoinv(",", points);
      lines.append(name).append(": ").append(joined).append("\n");
      y_free(joined);
      y_strfreev(points);
      answered = true;
    }
  }
  y_module_close(module);
  return answered;
}

void query_dir(const char *dirname) {
  if (!y_module_supported()) return;

  YErrorHolder error;
  YDir *dir = y_dir_open(dirname, 0, error.out());
  if (!dir) {
    fprintf(stderr, "Unable to open directory %s: %s\n", dirname, error->message);
    return;
  }

  std::string data;
  while (const char *name = y_dir_read_name(dir)) {
    if (!is_valid_module_name(name)) continue;
    char *path = y_build_filename(dirname, name, nullptr);
    query_module(path, name, data);
    y_free(path);
  }
  y_dir_close(dir);

  char *cachename = y_build_filename(dirname, "yiomodule.cache", nullptr);
  if (!data.empty()) {
    if (!y_file_set_contents(cachename, data.data(), static_cast<yssize>(data.size()), error.out()))
      fprintf(stderr, "Unable to create %s: %s\n", cachename, error->message);
  } else if (y_unlink(cachename) != 0 && errno != ENOENT) {
    int saved = errno;
    fprintf(stderr, "Unable to unlink %s: %s\n", cachename, y_strerror(saved));
  }
  y_free(cachename);
}

}  // namespace

int main(int argc, char **argv) {
  y_exit_on_out_of_memory("yio-querymodules");
  if (argc <= 1) {
    printf("Usage: yio-querymodules <directory1> [<directory2> ...]\n");
    printf("Will update yiomodule.cache in the listed directories\n");
    return y_exit_status_checked(1);
  }
  y_type_ensure(Y_TYPE_OBJECT);
  for (int i = 1; i < argc; i++) query_dir(argv[i]);
  return y_exit_status_checked(0);
}
