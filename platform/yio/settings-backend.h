// Where settings values live. A backend maps full keys (the settings path
// followed by the key name, "/org/example/app/volume") to values and tells
// its listeners when a key changes, whether by this process or another.
//
// The default backend is chosen by $YSETTINGS_BACKEND: "keyfile" (the
// default) or "memory".
#pragma once

#include <yio/ysettings.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ylem/variant.h"
#include "yobject/object.h"

// The C API's YSettingsBackend is the address of a backend's YObject part
// (this class is polymorphic, so that is not the object's own address);
// y_settings_backend_handle and y_settings_backend_from_handle convert.
class SettingsBackend : public YObjectBase<SettingsBackend> {
 public:
  // Full key to new value; a null value resets the key.
  using Changes = std::map<std::string, YVariantPtr>;
  // Called with the full keys whose stored value changed.
  using Listener = std::function<void(const std::vector<std::string> &keys)>;

  explicit SettingsBackend(YType type) : YObjectBase(type) {}
  virtual ~SettingsBackend();

  // The stored value of `key` read as `type`; null when nothing usable is
  // stored (the caller then uses the default).
  virtual YVariantPtr read(const std::string &key, const YVariantType *type) = 0;
  // The same for the key `name` under the path `dir` (which ends in a
  // slash): for readers of many keys of one path, without a joined copy
  // where the backend can do without.
  virtual YVariantPtr read_in(std::string_view dir, std::string_view name,
                              const YVariantType *type) {
    return read(std::string(dir).append(name), type);
  }
  // Stores all changes or none; false when some key is not writable or the
  // store cannot be written.
  virtual bool write(const Changes &changes) = 0;
  // Whether a write of `key` would succeed as far as can be told without
  // writing: the key is writable and so is the store.
  virtual bool get_writable(const std::string &key) = 0;
  // Whether the key itself may be written (not locked, storable); a write
  // then reports on its own what keeps the store from being written.
  virtual bool is_key_writable(const std::string &key) { return get_writable(key); }
  // Makes sure what has been written has reached the storage.
  virtual void sync() {}

  unsigned long add_listener(Listener listener);
  // Called with the full keys whose writability changed as the lock file
  // changed (seen while the main loop runs).
  unsigned long add_writable_listener(Listener listener);
  // Removes a listener of either kind.
  void remove_listener(unsigned long id);

 protected:
  // Starts noticing changes made by other processes; called once, when the
  // first listener arrives.
  virtual void start_watching() {}
  void notify(const std::vector<std::string> &keys);
  // Locks listed in $YSETTINGS_LOCKS (default /etc/ylem/locks): one full key
  // per line, '#' starting a comment.
  bool is_locked(const std::string &key);

 private:
  using Listeners = std::vector<std::pair<unsigned long, Listener>>;
  void start_lock_watch();
  static bool lock_watch_started(void *data);
  static bool on_lock_file_event(const char *, unsigned, void *data);
  void notify_all(Listeners &listeners, const std::vector<std::string> &keys);
  std::vector<std::string> read_locks();

  Listeners listeners_, writable_listeners_;
  unsigned long next_listener_ = 1;
  bool watching_ = false;
  bool locks_loaded_ = false;
  std::vector<std::string> locks_;
  yuint lock_idle_id_ = 0;
  yuint lock_watch_id_ = 0;
};

inline YSettingsBackend *y_settings_backend_handle(SettingsBackend *backend) {
  return reinterpret_cast<YSettingsBackend *>(static_cast<YObject *>(backend));
}
inline SettingsBackend *y_settings_backend_from_handle(YSettingsBackend *handle) {
  return static_cast<SettingsBackend *>(reinterpret_cast<YObject *>(handle));
}

// Where the key-file backend keeps values unless told otherwise:
// $XDG_CONFIG_HOME/ylem/settings.ini.
std::string y_settings_default_keyfile_path();
// The process's default backend (borrowed; lives for the process).
SettingsBackend *y_settings_backend_get_default();
// A backend over the key file `filename` (values in their text form, one
// group per settings path). New reference; release with y_object_unref.
SettingsBackend *y_keyfile_settings_backend_new(const char *filename);
// A backend that keeps values for the life of the object.
SettingsBackend *y_memory_settings_backend_new();
