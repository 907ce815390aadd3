// The key-file backend: one group per settings path, one entry per key
// holding the value's text form.
//
// Every write takes an exclusive lock on a lock file beside the settings
// file, re-reads the file, changes it and replaces it atomically, so
// concurrent writers lose nothing and a crash leaves the old or the new
// file. Readers never lock: they see one whole file or the other. The lock
// file stays in place (every writer locks the same inode) and is never
// followed through a symbolic link, so another user cannot plant one to
// make us create or truncate a file elsewhere.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ylem/error.h"
#include "ylem/fd.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/filewatch.h"
#include "ylem/keyfile.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/path.h"
#include "ylem/ptr.h"
#include "ylem/strfuncs.h"
#include "yio/settings-backend.h"
#include "yio/yio-types.h"

namespace {

// A copy of the stored values, taken only to tell which keys another
// program changed; changed_keys puts the keys in order itself.
using Entries = std::unordered_map<std::string, std::string>;
using Groups = std::map<std::string, Entries>;

using KeyFilePtr = YPtr<YKeyFile, y_key_file_unref>;

// "/a/b/key" -> ("/a/b/", "key"), as views into the key.
std::pair<std::string_view, std::string_view> split_key_view(std::string_view key) {
  std::size_t slash = key.rfind('/');
  if (slash == std::string_view::npos) return {"/", key};
  return {key.substr(0, slash + 1), key.substr(slash + 1)};
}

Groups groups_of(YKeyFile *key_file) {
  Groups groups;
  YStrvPtr names(y_key_file_get_groups(key_file, nullptr));
  for (char **group = names.get(); *group; group++) {
    YStrvPtr keys(y_key_file_get_keys(key_file, *group, nullptr, nullptr));
    if (!keys) continue;
    auto &entries = groups[*group];
    for (char **key = keys.get(); *key; key++) {
      YCharPtr value(y_key_file_get_value(key_file, *group, *key, nullptr));
      if (value) entries[*key] = value.get();
    }
  }
  return groups;
}

std::vector<std::string> changed_keys(const Groups &before, const Groups &after) {
  std::map<std::string, std::pair<const std::string *, const std::string *>> all;
  for (const auto &[group, entries] : before)
    for (const auto &[name, value] : entries) all[group + name].first = &value;
  for (const auto &[group, entries] : after)
    for (const auto &[name, value] : entries) all[group + name].second = &value;
  std::vector<std::string> keys;
  for (const auto &[key, values] : all) {
    auto [old_value, new_value] = values;
    if (!old_value || !new_value || *old_value != *new_value) keys.push_back(key);
  }
  return keys;
}

// Whether the key file can hold the key: a group header cannot contain
// brackets, and no line can contain control characters.
bool storable(const std::string &key) {
  for (char c : key)
    if (c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Holds an exclusive flock on the lock file for its lifetime. The file must
// be a regular file reached without a symbolic link; refusals are warned.
class FileLock {
 public:
  explicit FileLock(const std::string &path) {
    Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
               0600));
    if (!fd) {
      if (errno == ELOOP)
        y_warning("refusing to use the lock file %s: it is a symbolic link", path.c_str());
      else
        y_warning("cannot open the lock file %s: %s", path.c_str(), y_strerror(errno));
      return;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      y_warning("refusing to use the lock file %s: it is not a regular file", path.c_str());
      return;
    }
    while (flock(fd.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        y_warning("cannot lock %s: %s", path.c_str(), y_strerror(errno));
        return;
      }
    }
    fd_ = std::move(fd);
  }
  bool held() const { return static_cast<bool>(fd_); }

 private:
  Fd fd_;
};

// Whether the settings file is a regular file (links followed) or absent.
bool regular_or_absent(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode);
}

// Whether `path` could be written as a settings helper: absent, or a
// regular file reached without a symbolic link that we may write.
bool usable_helper_file(const std::string &path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0;
}

// Whether the directory can be made (when missing) and written: its
// nearest existing ancestor must be a directory we may write in.
bool creatable_directory(std::string dir) {
  for (;;) {
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0)
      return S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK | X_OK) == 0;
    if (errno != ENOENT || dir == "/" || dir == ".") return false;
    dir = y_path_dirname(dir);
  }
}

class KeyfileBackend final : public SettingsBackend {
 public:
  explicit KeyfileBackend(std::string filename)
      : SettingsBackend(y_io_type_from_name("YKeyfileSettingsBackend")),
        filename_(std::move(filename)),
        dir_(y_path_dirname(filename_)),
        lock_filename_(filename_ + ".lock") {}
  ~KeyfileBackend() override {
    if (idle_id_) y_source_remove(idle_id_);
    if (announce_id_) y_source_remove(announce_id_);
    if (watch_id_) y_source_remove(watch_id_);
  }

  YVariantPtr read(const std::string &key, const YVariantType *type) override {
    auto [group, name] = split_key_view(key);
    return read_in(group, name, type);
  }

  // The group of a key is its path: no split and no joined copy needed.
  YVariantPtr read_in(std::string_view dir, std::string_view name,
                      const YVariantType *type) override {
    if (name.find('/') != std::string_view::npos) return SettingsBackend::read_in(dir, name, type);
    refresh();
    if (!unreadable_.empty() && !std::exchange(warned_damaged_, true))
      y_warning("%s; using defaults", unreadable_.c_str());
    const char *text = parse_ ? y_key_file_peek_value(parse_.get(), dir, name) : nullptr;
    if (!text) return {};
    return YVariantPtr(y_variant_parse(type, text, nullptr, nullptr, nullptr));
  }

  bool write(const Changes &changes) override {
    for (const auto &change : changes)
      if (!is_key_writable(change.first)) return false;
    if (y_mkdir_with_parents(dir_.c_str(), 0700) != 0) {
      y_warning("cannot create %s: %s", dir_.c_str(), y_strerror(errno));
      return false;
    }
    FileLock lock(lock_filename_);
    if (!lock.held()) return false;
    if (!regular_or_absent(filename_)) {
      y_warning("cannot write %s: it is not a regular file", filename_.c_str());
      return false;
    }
    // The parse we hold is the base of the change while the file is still
    // the one it came from; otherwise the file is read again, and what
    // other programs changed meanwhile is reported with our own changes.
    std::optional<Groups> seen;
    if (!holds_current_file()) {
      KeyFilePtr key_file(load_for_writing());
      if (!key_file) return false;
      seen = snapshot();
      parse_ = std::move(key_file);
    }
    if (!parse_) parse_.reset(y_key_file_new());
    bool parse_changed = false;
    std::vector<std::string> changed = apply(changes, parse_changed);
    if (!changed.empty()) {
      size_t length = 0;
      YErrorHolder error;
      YCharPtr data(y_key_file_to_data(parse_.get(), &length, error.out()));
      // Settings are private to their user: a new file is 0600 whatever the
      // umask; an existing one keeps the mode it was given.
      int mode = access(filename_.c_str(), F_OK) == 0 ? -1 : 0600;
      if (!data || !y_file_set_contents_full(filename_.c_str(), data.get(),
                                             static_cast<yssize>(length), mode, error.out())) {
        y_warning("cannot write %s: %s", filename_.c_str(), error ? error->message : "");
        // The cache no longer matches the file: the next read loads it.
        forget_file();
        return false;
      }
      have_stat_ = stat(filename_.c_str(), &stat_) == 0;
    } else if (parse_changed) {
      // An emptied group is still in the file: the next write reads it.
      have_stat_ = false;
    }
    // What we just wrote is what readers in this process see next; what a
    // read brought in before is told first.
    loaded_ = true;
    checked_at_ = y_main_iteration_count();
    deliver_pending();
    notify(seen ? changed_keys(*seen, snapshot()) : changed);
    return true;
  }

  // True only where write() would succeed as far as can be told without
  // writing: the file is replaced by renaming, so its directory (or the
  // nearest one that exists, where it will be made) must be writable, and
  // the settings and lock files must be regular files or absent.
  bool get_writable(const std::string &key) override {
    if (!is_key_writable(key)) return false;
    if (!regular_or_absent(filename_)) return false;
    if (access(filename_.c_str(), F_OK) == 0 && access(filename_.c_str(), W_OK) != 0) return false;
    return usable_helper_file(lock_filename_) && creatable_directory(dir_);
  }

  bool is_key_writable(const std::string &key) override { return !is_locked(key) && storable(key); }

  bool check_watching(YError **error) override {
    // The watch is set up on the first iteration; asked before, it is now.
    if (idle_id_) {
      y_source_remove(idle_id_);
      start_file_watch(this);
    }
    if (watch_error_.empty()) return true;
    y_set_error_literal(error, Y_FILE_ERROR, Y_FILE_ERROR_FAILED, watch_error_.c_str());
    return false;
  }

  bool check_readable(YError **error) override {
    refresh();
    if (unreadable_.empty()) return true;
    // The caller reports what keeps the file from being read: no warning too.
    warned_damaged_ = true;
    y_set_error_literal(error, Y_FILE_ERROR, Y_FILE_ERROR_FAILED, unreadable_.c_str());
    return false;
  }

 protected:
  // Other processes' changes can only be delivered by a running main loop,
  // so the watch is set up on its first iteration. Programs that never run
  // one (most runs of ysettings) skip the inotify set-up and, above all, its
  // slow tear-down at exit.
  void start_watching() override {
    refresh();
    watching_ = true;
    idle_id_ = y_idle_add_full(Y_PRIORITY_HIGH, start_file_watch, this, nullptr);
  }

 private:
  static bool start_file_watch(void *data) {
    auto *self = static_cast<KeyfileBackend *>(data);
    self->idle_id_ = 0;
    // Watch the settings directory itself: a watch that has to follow
    // directories being created can miss one made right behind another.
    y_mkdir_with_parents(self->dir_.c_str(), 0700);
    YErrorHolder error;
    self->watch_id_ = y_file_watch_add(self->filename_.c_str(), on_file_event, self, error.out());
    if (!self->watch_id_) {
      YCharPtr message(y_strdup_printf(_("Changes to %s by other programs will not be seen: %s"),
                                       self->filename_.c_str(), error->message));
      self->watch_error_ = message.get();
      y_warning("%s", message.get());
    }
    // Changes made before the watch existed are reported too.
    on_file_event(nullptr, 0, self);
    return false;
  }

  static bool on_file_event(const char *, unsigned, void *data) {
    static_cast<KeyfileBackend *>(data)->refresh(true);
    return true;
  }

  // Listeners hear of other programs' changes whichever look brings them in:
  // the watch's at once, a read's from the main loop, as the read's caller
  // does not expect handlers to run inside it.
  void announce(std::vector<std::string> keys, bool now) {
    if (keys.empty()) return;
    if (now) {
      notify(keys);
      return;
    }
    pending_.insert(pending_.end(), keys.begin(), keys.end());
    if (!announce_id_)
      announce_id_ = y_idle_add_full(Y_PRIORITY_DEFAULT, on_announce_idle, this, nullptr);
  }

  static bool on_announce_idle(void *data) {
    auto *self = static_cast<KeyfileBackend *>(data);
    self->announce_id_ = 0;
    self->deliver_pending();
    return false;
  }

  void deliver_pending() {
    if (announce_id_) y_source_remove(std::exchange(announce_id_, 0));
    if (!pending_.empty()) notify(std::exchange(pending_, {}));
  }

  // Brings the cache up to date with the file on disk. Unless forced, the
  // file is checked once per main-loop iteration: a command reading many
  // keys looks at it once, a program running a loop sees other programs'
  // changes on its next iteration even without a watch.
  void refresh(bool force = false) {
    unsigned long iteration = y_main_iteration_count();
    if (!force && loaded_ && iteration == checked_at_) return;
    checked_at_ = iteration;
    struct stat now {};
    bool exists = stat(filename_.c_str(), &now) == 0;
    int stat_errno = exists ? 0 : errno;
    if (exists && have_stat_ && same_file(now, stat_)) return;
    if (!exists && !have_stat_ && loaded_ && stat_errno == stat_errno_) return;
    // Only when someone listens is the old content worth a copy.
    std::optional<Groups> before;
    if (watching_) before = snapshot();
    reload(exists, now, stat_errno);
    if (before) announce(changed_keys(*before, snapshot()), force);
  }

  void reload(bool exists, const struct stat &now, int stat_errno) {
    loaded_ = true;
    have_stat_ = exists;
    stat_ = now;
    stat_errno_ = stat_errno;
    parse_.reset();
    unreadable_.clear();
    if (!exists) {
      // Only a missing file means "nothing stored"; a directory we may not
      // search hides what is stored.
      if (stat_errno != ENOENT && stat_errno != ENOTDIR) {
        YCharPtr message(y_strdup_printf(_("Failed to open file '%s': %s"), filename_.c_str(),
                                         y_strerror(stat_errno)));
        unreadable(message.get());
      }
      return;
    }
    if (!S_ISREG(now.st_mode)) {
      // Reading a FIFO or a device could block or never end.
      if (!warned_damaged_)
        y_warning("settings file %s is not a regular file; using defaults", filename_.c_str());
      warned_damaged_ = true;
      return;
    }
    // Comments are kept so that a write can start from this parse.
    KeyFilePtr key_file(y_key_file_new());
    YErrorHolder error;
    if (!y_key_file_load_from_file(key_file.get(), filename_.c_str(), Y_KEY_FILE_KEEP_COMMENTS,
                                   error.out())) {
      // A damaged file holds nothing usable; one we may not read may well.
      if (error->domain == Y_FILE_ERROR) {
        unreadable(error->message);
        return;
      }
      if (!warned_damaged_)
        y_warning("cannot read settings file %s (%s); using defaults", filename_.c_str(),
                  error->message);
      warned_damaged_ = true;
      return;
    }
    parse_ = std::move(key_file);
  }

  // Whether the parse we hold is of the file as it is now (or the file is
  // still absent, as when we last looked).
  bool holds_current_file() {
    if (!loaded_) return false;
    struct stat now {};
    if (stat(filename_.c_str(), &now) != 0) return !have_stat_ && errno == ENOENT;
    return have_stat_ && parse_ && same_file(now, stat_);
  }

  void forget_file() {
    parse_.reset();
    loaded_ = have_stat_ = false;
  }

  Groups snapshot() const { return parse_ ? groups_of(parse_.get()) : Groups(); }

  // Makes the changes in the parse and returns the keys whose stored value
  // changed, in the order of the changes. A group left without keys by
  // resets is dropped once, after all of them.
  std::vector<std::string> apply(const Changes &changes, bool &parse_changed) {
    YKeyFile *key_file = parse_.get();
    std::vector<std::string> changed;
    std::vector<std::string_view> emptied;
    std::string group;  // the group of the change, kept while the next one shares it
    for (const auto &[key, value] : changes) {
      auto [group_view, name_view] = split_key_view(key);
      if (group != group_view) group.assign(group_view);
      std::string name(name_view);
      const char *stored = y_key_file_peek_value(key_file, group_view, name_view);
      if (!value) {
        // The changes come in order, so a group's resets mostly follow each other.
        bool new_group = emptied.empty() || emptied.back() != group_view;
        if (new_group && (stored || y_key_file_has_group(key_file, group.c_str())))
          emptied.push_back(group_view);
        if (!stored) continue;
        y_key_file_remove_key(key_file, group.c_str(), name.c_str(), nullptr);
        changed.push_back(key);
        continue;
      }
      std::string text = y_variant_print_string(value.get(), false);
      if (stored && text == stored) continue;
      y_key_file_set_value(key_file, group.c_str(), name.c_str(), text.c_str());
      // The key file refuses what it cannot hold (a line break in the value).
      stored = y_key_file_peek_value(key_file, group_view, name_view);
      if (stored && text == stored) changed.push_back(key);
    }
    std::sort(emptied.begin(), emptied.end());
    emptied.erase(std::unique(emptied.begin(), emptied.end()), emptied.end());
    for (std::string_view name : emptied) {
      std::string group(name);
      if (y_key_file_count_keys(key_file, group.c_str()) != 0) continue;
      y_key_file_remove_group(key_file, group.c_str(), nullptr);
      parse_changed = true;
    }
    return changed;
  }

  // The file could not be read: values read meanwhile are the defaults, as
  // the first read says unless check_readable() told the caller.
  void unreadable(const char *message) { unreadable_ = message; }

  // The file as it is now, under the lock. A file that cannot be read or
  // parsed is left as it is: rewriting it with only the new keys would lose
  // every other value it holds.
  YKeyFile *load_for_writing() {
    KeyFilePtr key_file(y_key_file_new());
    YErrorHolder error;
    if (y_key_file_load_from_file(key_file.get(), filename_.c_str(), Y_KEY_FILE_KEEP_COMMENTS,
                                  error.out()))
      return key_file.release();
    if (y_error_matches(error.get(), Y_FILE_ERROR, Y_FILE_ERROR_NOENT)) return key_file.release();
    if (error->domain != Y_KEY_FILE_ERROR)
      y_warning("cannot read %s: %s", filename_.c_str(), error->message);
    else
      y_warning("settings file %s could not be parsed (%s); it was left unchanged",
                filename_.c_str(), error->message);
    return nullptr;
  }

  std::string filename_, dir_, lock_filename_;
  // The file as last read or written, comments kept, which reads look
  // into; null when unknown.
  KeyFilePtr parse_;
  bool watching_ = false;             // someone listens
  std::vector<std::string> pending_;  // changes a read brought in, to announce
  yuint announce_id_ = 0;
  struct stat stat_ {};
  bool have_stat_ = false;
  bool loaded_ = false;
  bool warned_damaged_ = false;
  int stat_errno_ = 0;
  std::string unreadable_;   // why the file could not be read, if it could not
  std::string watch_error_;  // why other programs' changes go unseen, if they do
  unsigned long checked_at_ = 0;
  yuint idle_id_ = 0;
  yuint watch_id_ = 0;
};

}  // namespace

SettingsBackend *y_keyfile_settings_backend_new(const char *filename) {
  y_return_val_if_fail(filename != nullptr, nullptr);
  return new KeyfileBackend(filename);
}
