// Installed applications, read from their desktop files: the "[Desktop
// Entry]" group of FILE.desktop in $XDG_DATA_HOME/applications and in
// "applications" under each of $XDG_DATA_DIRS. A file in a subdirectory has
// the id of its relative name with '/' turned into '-' (kde/foo.desktop is
// kde-foo.desktop); the first directory that holds an id decides it, so a
// user's file shadows a system file of the same id.
#pragma once

#include <ylem/ytypes.h>

#include <string>
#include <vector>

#include "ylem/keyfile.h"
#include "yobject/object.h"

// An installed application of any kind.
class YAppInfo : public YObjectBase<YAppInfo> {
 public:
  using YObjectBase::YObjectBase;
  virtual ~YAppInfo() = default;
  virtual const char *id() const = 0;
};

// An application described by a desktop file. One from the listing of all
// applications holds only its id, its file and what the listing asks
// (whether it is D-Bus activatable); the file is read again, once, when
// anything else is asked of it.
class YDesktopAppInfo final : public YAppInfo {
 public:
  // Null when the file is not an application entry that is meant to be
  // installed (not "Type=Application", "Hidden=true", or a "TryExec"
  // program that cannot be found). Unless `keep`, the key file is dropped.
  static YDesktopAppInfo *from_key_file(YKeyFile *key_file, std::string id, std::string filename,
                                        bool keep = true);
  ~YDesktopAppInfo() override;

  const char *id() const override { return id_.c_str(); }
  const std::string &filename() const { return filename_; }
  bool dbus_activatable() const { return dbus_activatable_; }
  YKeyFile *key_file() const;
  const char *const *actions() const;

 private:
  YDesktopAppInfo(YKeyFile *key_file, std::string id, std::string filename, bool keep);
  mutable YKeyFile *key_file_ = nullptr;
  std::string id_;
  std::string filename_;
  bool dbus_activatable_ = false;
  mutable std::vector<std::string> actions_;
  mutable std::vector<const char *> action_ptrs_;
};

#define Y_DESKTOP_APP_INFO_GROUP "Desktop Entry"

// The application directories in search order, the user's first.
std::vector<std::string> y_desktop_app_info_get_search_dirs();

// Every installed application (new references, released with
// y_object_unref), ordered by search directory, then by id in byte order;
// each id once.
std::vector<YAppInfo *> y_app_info_get_all();
const char *y_app_info_get_id(YAppInfo *info);

// The desktop-file application, or null for any other kind.
YDesktopAppInfo *y_desktop_app_info_cast(YAppInfo *info);
#define Y_IS_DESKTOP_APP_INFO(info) (y_desktop_app_info_cast(info) != nullptr)

// The application with that desktop file id ("org.example.viewer.desktop"),
// or null when no installed application has it.
YDesktopAppInfo *y_desktop_app_info_new(const char *desktop_id);
YDesktopAppInfo *y_desktop_app_info_new_from_filename(const char *filename);

const char *y_desktop_app_info_get_filename(YDesktopAppInfo *info);
// A boolean key of the "[Desktop Entry]" group; false when missing or not a boolean.
yboolean y_desktop_app_info_get_boolean(YDesktopAppInfo *info, const char *key);
// A string key of the group (y_free), or null when missing.
char *y_desktop_app_info_get_string(YDesktopAppInfo *info, const char *key);
// The static actions named by "Actions", in the file's order; a
// null-terminated list owned by info.
const char *const *y_desktop_app_info_list_actions(YDesktopAppInfo *info);
