// YIOModule objects around loadable modules, and the directory scans that
// load them at once or, where the directory's module cache says what a
// module implements, when one of its extension points is first asked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ylem/dir.h"
#include "ylem/error.h"
#include "ylem/fd.h"
#include "ylem/log.h"
#include "yio/io-module-cache.h"
#include "yio/io-module-private.h"
#include "ymodule/module.h"
#include "yobject/object.h"

void keep_resident(YModule *handle);

struct _YIOModule : YObjectBase<_YIOModule> {
  explicit _YIOModule(std::string file)
      : YObjectBase(y_io_module_get_type()), filename(std::move(file)) {}
  ~_YIOModule() {
    if (handle) keep_resident(handle);
  }

  std::string filename;
  YModule *handle = nullptr;  // kept open once loaded: its types stay registered
  int use_count = 0;
  void (*load)(YIOModule *) = nullptr;
  void (*unload)(YIOModule *) = nullptr;
};

namespace {

using ModuleEntry = void (*)(YIOModule *);

// One object per module file, so that a file scanned twice loads once.
struct Modules {
  std::mutex lock;
  std::map<std::string, YIOModule *> by_path;  // references, for the whole process
};

Modules &modules() {
  static Modules *m = new Modules;  // lives for the whole process
  return *m;
}

}  // namespace

// A loaded module's code stays mapped after its object goes: the types it
// registered keep pointing into it.
void keep_resident(YModule *handle) {
  static std::mutex lock;
  static auto *resident = new std::vector<YModule *>;  // lives for the whole process
  std::lock_guard<std::mutex> guard(lock);
  resident->push_back(handle);
}

namespace {

YIOModule *module_for_path(const std::string &path) {
  Modules &m = modules();
  std::lock_guard<std::mutex> guard(m.lock);
  YIOModule *&module = m.by_path[path];
  if (!module) module = y_io_module_new(path.c_str());
  return y_object_ref(module);
}

struct Candidate {
  std::string name;
  std::string path;
  struct timespec mtime;
};

bool newer(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The directory's module files (regular files named lib*.so) in listing order.
bool list_candidates(const char *dirname, std::vector<Candidate> &out) {
  std::vector<std::string> names;
  YError *error = nullptr;
  if (!y_dir_list(dirname, names, &error)) {
    y_warning("Unable to open the module directory %s: %s", dirname, error->message);
    y_error_free(error);
    return false;
  }
  for (const std::string &name : names) {
    if (!y_io_module_file_name_is_valid(name)) continue;
    std::string path = std::string(dirname) + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back({name, path, st.st_mtim});
  }
  return true;
}

// The cache's text when the directory has a cache that is a regular file;
// never blocks on a FIFO or reads a device.
constexpr off_t kMaxCacheSize = 1 << 20;

bool read_cache(const std::string &path, std::string &text, struct timespec *mtime) {
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return false;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    y_warning("Ignoring the module cache %s: not a regular file", path.c_str());
    return false;
  }
  if (st.st_size > kMaxCacheSize) {
    y_warning("Ignoring the module cache %s: too large", path.c_str());
    return false;
  }
  text.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < text.size()) {
    ssize_t n = read(fd.get(), text.data() + got, text.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  text.resize(got);
  *mtime = st.st_mtim;
  return true;
}

}  // namespace

extern "C" {

YType y_io_module_get_type(void) {
  static YType type = y_type_register_static(Y_TYPE_OBJECT, "YIOModule");
  return type;
}

YIOModule *y_io_module_new(const char *filename) {
  y_return_val_if_fail(filename != nullptr, nullptr);
  return new YIOModule(filename);
}

const char *y_io_module_get_filename(YIOModule *module) {
  y_return_val_if_fail(module != nullptr, nullptr);
  return module->filename.c_str();
}

yboolean y_io_module_use(YIOModule *module) {
  y_return_val_if_fail(module != nullptr, FALSE);
  if (module->use_count > 0) {
    module->use_count++;
    return TRUE;
  }
  if (!module->handle) {
    YModule *handle =
        y_module_open(module->filename.c_str(), Y_MODULE_BIND_LAZY | Y_MODULE_BIND_LOCAL);
    if (!handle) {
      y_warning("Failed to load module %s: %s", module->filename.c_str(), y_module_error());
      return FALSE;
    }
    void *load = nullptr, *unload = nullptr;
    if (!y_module_symbol(handle, "y_io_module_load", &load)) {
      y_warning("Failed to load module %s: it has no y_io_module_load", module->filename.c_str());
      y_module_close(handle);
      return FALSE;
    }
    if (y_module_symbol(handle, "y_io_module_unload", &unload))
      module->unload = reinterpret_cast<ModuleEntry>(unload);
    module->handle = handle;
    module->load = reinterpret_cast<ModuleEntry>(load);
  }
  // After its last use ended the module was unloaded: a new first use loads
  // it again (the file stays open, so what it registered stays valid).
  module->use_count = 1;
  module->load(module);
  return TRUE;
}

void y_io_module_unuse(YIOModule *module) {
  y_return_if_fail(module != nullptr);
  y_return_if_fail(module->use_count > 0);
  if (--module->use_count == 0 && module->unload) module->unload(module);
}

yuint y_io_modules_load_all_in_directory(const char *dirname) {
  y_return_val_if_fail(dirname != nullptr, 0);
  std::vector<Candidate> candidates;
  if (!list_candidates(dirname, candidates)) return 0;
  yuint loaded = 0;
  for (const Candidate &c : candidates) {
    YIOModule *module = module_for_path(c.path);
    bool fresh = module->use_count == 0 && !module->handle;
    if (fresh && y_io_module_use(module)) loaded++;
    y_object_unref(module);
  }
  return loaded;
}

void y_io_modules_scan_all_in_directory(const char *dirname) {
  y_return_if_fail(dirname != nullptr);
  std::vector<Candidate> candidates;
  if (!list_candidates(dirname, candidates)) return;

  std::string cache_path = std::string(dirname) + "/yiomodule.cache";
  std::string text;
  struct timespec cache_mtime = {0, 0};
  std::map<std::string, YIOModuleCacheEntry> listed;
  if (read_cache(cache_path, text, &cache_mtime)) {
    std::vector<std::string> problems;
    for (YIOModuleCacheEntry &entry : y_io_module_cache_parse(text, &problems)) {
      bool present = false;
      for (const Candidate &c : candidates) present = present || c.name == entry.file_name;
      if (!present)
        problems.push_back("'" + entry.file_name + "' is not a module of the directory");
      else if (listed.count(entry.file_name))
        problems.push_back("'" + entry.file_name + "' is listed twice");
      else
        listed.emplace(entry.file_name, std::move(entry));
    }
    for (const std::string &p : problems)
      y_warning("Module cache %s: %s; line skipped", cache_path.c_str(), p.c_str());
  }

  for (const Candidate &c : candidates) {
    YIOModule *module = module_for_path(c.path);
    auto entry = listed.find(c.name);
    if (entry != listed.end() && !newer(c.mtime, cache_mtime)) {
      for (const std::string &point : entry->second.points)
        y_io_extension_point_add_lazy_module(point.c_str(), module);
    } else if (module->use_count == 0 && !module->handle) {
      y_io_module_use(module);
    }
    y_object_unref(module);
  }
}

}  // extern "C"
