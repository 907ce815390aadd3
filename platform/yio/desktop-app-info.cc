// Applications found by their desktop files in the XDG data directories:
// reading the entries a listing and a launch need.
#include "yio/desktop-app-info.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "ylem/dir.h"
#include "ylem/environ.h"
#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

// Finds desktop files, decides which of them are usable applications and answers questions about
// their keys. The search directories are walked in order of precedence and the first file with a
// given id decides that id. load then parses the file, and from_key_file either builds the object
// or returns null. Objects made for a full listing drop the parsed file and read it again when a
// key is asked for; those looked up one at a time keep it.
YType desktop_app_info_type() {
  static const YType type = [] {
    y_type_ensure(Y_TYPE_OBJECT);
    return y_type_register_static(Y_TYPE_OBJECT, "YDesktopAppInfo");
  }();
  return type;
}

struct DesktopFile {
  std::string id;
  std::string path;
};

using DirKey = std::pair<dev_t, ino_t>;

// Adds the desktop files below dir, ids prefixed by prefix, in name order;
// files of a directory come before its subdirectories. Each directory is
// entered once, so links that loop back end the walk.
void scan_dir(const std::string &dir, const std::string &prefix, std::set<DirKey> &visited,
              std::vector<DesktopFile> &out) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // Device and inode identify a directory whatever path led to it, so a link back to a parent is
  // recognised and the walk ends.
  if (!visited.insert({st.st_dev, st.st_ino}).second) return;
  std::vector<std::string> names;
  if (!y_dir_list(dir.c_str(), names, nullptr)) return;
  std::sort(names.begin(), names.end());
  std::vector<std::string> subdirs;
  for (const std::string &name : names) {
    std::string path = y_build_filename_str({dir, name});
    // stat follows links, so a link to a desktop file counts as a regular file, and a dangling
    // link fails here and is skipped.
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      subdirs.push_back(name);
    else if (S_ISREG(st.st_mode) && y_str_has_suffix(name.c_str(), ".desktop") &&
             name != ".desktop")
      out.push_back({prefix + name, std::move(path)});
  }
  // The subdirectory becomes part of the id: kde/foo.desktop gets the id "kde-foo.desktop". A file
  // of that very name directly in dir gets the same id and wins, because files are added before
  // subdirectories are entered.
  for (const std::string &name : subdirs)
    scan_dir(y_build_filename_str({dir, name}), prefix + name + "-", visited, out);
}

// Every desktop file id once, with the file that decides it, in search order.
std::vector<DesktopFile> find_desktop_files() {
  std::vector<DesktopFile> result;
  std::set<std::string> seen;
  for (const std::string &dir : y_desktop_app_info_get_search_dirs()) {
    std::vector<DesktopFile> files;
    // The visited set is new for each search directory, so a directory reachable from two of them
    // is walked twice; the ids in seen remove the repeats.
    std::set<DirKey> visited;
    scan_dir(dir, "", visited, files);
    for (DesktopFile &file : files)
      if (seen.insert(file.id).second) result.push_back(std::move(file));
  }
  return result;
}

// Returns null both when the file cannot be read and when from_key_file rejects it. The reference
// held here is dropped in either case; an object built with keep has taken its own.
YDesktopAppInfo *load(const std::string &path, std::string id, bool keep = true) {
  YKeyFile *key_file = y_key_file_new();
  YDesktopAppInfo *info = nullptr;
  if (y_key_file_load_from_file(key_file, path.c_str(), Y_KEY_FILE_NONE, nullptr))
    info = YDesktopAppInfo::from_key_file(key_file, std::move(id), path, keep);
  y_key_file_unref(key_file);
  return info;
}

}  // namespace

// DBusActivatable is read while the parsed file is at hand, so a listed application can answer for
// it without opening its file again.
YDesktopAppInfo::YDesktopAppInfo(YKeyFile *key_file, std::string id, std::string filename,
                                 bool keep)
    : YAppInfo(desktop_app_info_type()),
      key_file_(keep ? y_key_file_ref(key_file) : nullptr),
      id_(std::move(id)),
      filename_(std::move(filename)),
      dbus_activatable_(
          y_key_file_get_boolean(key_file, Y_DESKTOP_APP_INFO_GROUP, "DBusActivatable", nullptr)) {}

YDesktopAppInfo::~YDesktopAppInfo() { y_key_file_unref(key_file_); }

YKeyFile *YDesktopAppInfo::key_file() const {
  if (!key_file_) {
    // A file gone or changed since the listing reads as it is now.
    key_file_ = y_key_file_new();
    // A failed load is ignored and leaves an empty key file, which is kept: later queries then
    // find no keys and do not try the file again.
    y_key_file_load_from_file(key_file_, filename_.c_str(), Y_KEY_FILE_NONE, nullptr);
  }
  return key_file_;
}

const char *const *YDesktopAppInfo::actions() const {
  // The pointer array ends with a null entry even when there are no actions, so an empty array
  // means that the list has not been read yet.
  if (action_ptrs_.empty()) {
    char **actions = y_key_file_get_string_list(key_file(), Y_DESKTOP_APP_INFO_GROUP, "Actions",
                                                nullptr, nullptr);
    for (char **a = actions; a && *a; a++)
      if (**a) actions_.emplace_back(*a);
    y_strfreev(actions);
    // The pointers are taken once all strings are in place, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (const std::string &a : actions_) action_ptrs_.push_back(a.c_str());
    action_ptrs_.push_back(nullptr);
  }
  return action_ptrs_.data();
}

// Accepts a file only if it has the desktop group, is of type Application, is not hidden and
// passes TryExec. Null means that the file is not offered as an application.
YDesktopAppInfo *YDesktopAppInfo::from_key_file(YKeyFile *key_file, std::string id,
                                                std::string filename, bool keep) {
  const char *group = Y_DESKTOP_APP_INFO_GROUP;
  if (!y_key_file_has_group(key_file, group)) return nullptr;
  char *type = y_key_file_get_string(key_file, group, "Type", nullptr);
  bool application = type && strcmp(type, "Application") == 0;
  y_free(type);
  if (!application) return nullptr;
  if (y_key_file_get_boolean(key_file, group, "Hidden", nullptr)) return nullptr;
  char *try_exec = y_key_file_get_string(key_file, group, "TryExec", nullptr);
  bool present = true;
  // A missing or empty TryExec sets no condition. Otherwise the named program must be found, or
  // the application counts as not installed.
  if (try_exec && *try_exec) {
    char *program = y_find_program_in_path(try_exec);
    present = program != nullptr;
    y_free(program);
  }
  y_free(try_exec);
  if (!present) return nullptr;
  return new YDesktopAppInfo(key_file, std::move(id), std::move(filename), keep);
}

// The user's directory comes first, so a user's file overrides a system file with the same id.
std::vector<std::string> y_desktop_app_info_get_search_dirs() {
  std::vector<std::string> dirs = {y_build_filename_str({y_get_user_data_dir(), "applications"})};
  for (const char *const *d = y_get_system_data_dirs(); *d; d++)
    dirs.push_back(y_build_filename_str({*d, "applications"}));
  return dirs;
}

// The file for each id is settled before it is loaded. A user's file marked Hidden therefore
// removes the application from the list, and the system file of the same id does not take its
// place.
std::vector<YAppInfo *> y_app_info_get_all() {
  std::vector<YAppInfo *> result;
  for (DesktopFile &file : find_desktop_files())
    if (YDesktopAppInfo *info = load(file.path, std::move(file.id), false)) result.push_back(info);
  return result;
}

const char *y_app_info_get_id(YAppInfo *info) {
  y_return_val_if_fail(info != nullptr, nullptr);
  return info->id();
}

YDesktopAppInfo *y_desktop_app_info_cast(YAppInfo *info) {
  if (!info || !y_type_is_a(info->type(), desktop_app_info_type())) return nullptr;
  return static_cast<YDesktopAppInfo *>(info);
}

// Stops at the file that decides the id, even if loading it gives null; no file further down the
// search order is tried.
YDesktopAppInfo *y_desktop_app_info_new(const char *desktop_id) {
  y_return_val_if_fail(desktop_id != nullptr, nullptr);
  for (DesktopFile &file : find_desktop_files())
    if (file.id == desktop_id) return load(file.path, std::move(file.id));
  return nullptr;
}

// The id is the bare file name, without the prefix for subdirectories: a path ending in
// kde/foo.desktop gives "foo.desktop" here but "kde-foo.desktop" in a listing.
YDesktopAppInfo *y_desktop_app_info_new_from_filename(const char *filename) {
  y_return_val_if_fail(filename != nullptr, nullptr);
  return load(filename, y_path_basename(filename));
}

const char *y_desktop_app_info_get_filename(YDesktopAppInfo *info) {
  y_return_val_if_fail(info != nullptr, nullptr);
  return info->filename().c_str();
}

yboolean y_desktop_app_info_get_boolean(YDesktopAppInfo *info, const char *key) {
  y_return_val_if_fail(info != nullptr && key != nullptr, FALSE);
  // Answered from the value stored at construction, so it stays the same even if the file has
  // changed since.
  if (strcmp(key, "DBusActivatable") == 0) return info->dbus_activatable();
  return y_key_file_get_boolean(info->key_file(), Y_DESKTOP_APP_INFO_GROUP, key, nullptr);
}

// The string is the caller's to release with y_free; null means that the key could not be read.
char *y_desktop_app_info_get_string(YDesktopAppInfo *info, const char *key) {
  y_return_val_if_fail(info != nullptr && key != nullptr, nullptr);
  return y_key_file_get_string(info->key_file(), Y_DESKTOP_APP_INFO_GROUP, key, nullptr);
}

// The array and its strings belong to info and must not be freed or used after it is gone.
const char *const *y_desktop_app_info_list_actions(YDesktopAppInfo *info) {
  y_return_val_if_fail(info != nullptr, nullptr);
  return info->actions();
}
