// The environment and the XDG base directories, recomputed from the
// environment on each call and interned.
#include "ylem/environ.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

// Answers are recomputed from the environment on each call (tests and tools
// change it) and interned, so every pointer handed out stays valid.
std::mutex intern_lock;

const char *intern(const std::string &value) {
  static auto *pool = new std::set<std::string>;
  std::lock_guard<std::mutex> guard(intern_lock);
  // Nodes of a std::set never move and the pool is never deleted, so c_str() stays valid. Memory
  // grows only with the number of distinct values.
  return pool->insert(value).first->c_str();
}

const char *const *intern_list(const std::vector<std::string> &values) {
  static auto *pool = new std::set<std::vector<std::string>>;
  static auto *arrays =
      new std::vector<std::pair<const std::vector<std::string> *, std::vector<const char *>>>;
  std::lock_guard<std::mutex> guard(intern_lock);
  // Equal lists share one set node, so its address identifies the list and comparing pointers is
  // enough to find its array.
  const std::vector<std::string> *key = &*pool->insert(values).first;
  for (auto &entry : *arrays)
    if (entry.first == key) return entry.second.data();
  std::vector<const char *> ptrs;
  for (const std::string &v : *key) ptrs.push_back(v.c_str());
  ptrs.push_back(nullptr);
  // When arrays grows, the inner vectors are moved but their heap buffers stay put, so data()
  // pointers returned earlier still hold.
  arrays->emplace_back(key, std::move(ptrs));
  return arrays->back().second.data();
}

// An XDG variable counts only when set to an absolute name.
const char *xdg_home(const char *variable, const char *below_home) {
  const char *value = getenv(variable);
  if (value && value[0] == '/') return intern(value);
  // y_get_home_dir interns too, but as part of the argument it finishes before the outer intern
  // takes the non-recursive lock.
  return intern(y_build_filename_str({y_get_home_dir(), below_home}));
}

const char *const *xdg_dirs(const char *variable, const char *fallback) {
  const char *value = getenv(variable);
  std::vector<std::string> dirs;
  if (value)
    for (std::string &dir : y_str_split(value, ":"))
      if (!dir.empty() && dir[0] == '/') dirs.push_back(std::move(dir));
  // Empty and relative entries were dropped above: "/opt/share::rel" yields just /opt/share, while
  // "rel" alone leaves nothing and brings in the fallback.
  if (dirs.empty()) dirs = y_str_split(fallback, ":");
  return intern_list(dirs);
}

}  // namespace

const char *y_getenv(const char *variable) {
  y_return_val_if_fail(variable != nullptr, nullptr);
  return getenv(variable);
}

yboolean y_setenv(const char *variable, const char *value, yboolean overwrite) {
  y_return_val_if_fail(variable != nullptr && value != nullptr, FALSE);
  // With overwrite false, a variable that already exists keeps its value and the result is still
  // TRUE.
  return setenv(variable, value, overwrite ? 1 : 0) == 0;
}

void y_unsetenv(const char *variable) {
  y_return_if_fail(variable != nullptr);
  unsetenv(variable);
}

const char *y_get_home_dir(void) {
  const char *home = getenv("HOME");
  // An empty HOME counts as unset.
  if (home && *home) return intern(home);
  std::vector<char> buf(16384);
  struct passwd pw, *found = nullptr;
  // The record's strings live in buf, so pw_dir is interned before buf is destroyed. An entry too
  // large for the 16384 bytes makes the lookup fail, and the answer is "/".
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return intern(found->pw_dir);
  return intern("/");
}

const char *y_get_user_config_dir(void) { return xdg_home("XDG_CONFIG_HOME", ".config"); }
const char *y_get_user_data_dir(void) { return xdg_home("XDG_DATA_HOME", ".local/share"); }
const char *y_get_user_cache_dir(void) { return xdg_home("XDG_CACHE_HOME", ".cache"); }

const char *const *y_get_system_data_dirs(void) {
  return xdg_dirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

const char *const *y_get_system_config_dirs(void) {
  return xdg_dirs("XDG_CONFIG_DIRS", "/etc/xdg");
}
