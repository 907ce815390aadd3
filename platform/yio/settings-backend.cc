// The settings backend base: listeners for changes, and the start and stop
// of watching when the first listener comes and the last goes.
#include "yio/settings-backend.h"
#include "yio/yio-types.h"

#include <algorithm>
#include <iterator>

#include "ylem/environ.h"
#include "ylem/fileutils.h"
#include "ylem/filewatch.h"
#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

const char *lock_file_path() {
  const char *file = y_getenv("YSETTINGS_LOCKS");
  return file ? file : "/etc/ylem/locks";
}

}  // namespace

// Both sources carry a bare pointer to this object, so they must be gone before it is. An id of 0
// means there is nothing to remove.
SettingsBackend::~SettingsBackend() {
  if (lock_idle_id_) y_source_remove(lock_idle_id_);
  if (lock_watch_id_) y_source_remove(lock_watch_id_);
}

unsigned long SettingsBackend::add_listener(Listener listener) {
  // Both kinds of listener draw from one counter, so an id belongs to a single entry and
  // remove_listener can search both lists with it.
  unsigned long id = next_listener_++;
  listeners_.emplace_back(id, std::move(listener));
  if (!watching_) {
    // Set before the calls below, so a listener added from within them does not start the watches
    // a second time.
    watching_ = true;
    start_watching();
    start_lock_watch();
  }
  return id;
}

unsigned long SettingsBackend::add_writable_listener(Listener listener) {
  unsigned long id = next_listener_++;
  writable_listeners_.emplace_back(id, std::move(listener));
  return id;
}

void SettingsBackend::remove_listener(unsigned long id) {
  auto same = [id](const auto &entry) { return entry.first == id; };
  std::erase_if(listeners_, same);
  std::erase_if(writable_listeners_, same);
}

void SettingsBackend::notify_all(Listeners &listeners, const std::vector<std::string> &keys) {
  if (keys.empty()) return;
  // Copy first: a listener may add or remove listeners.
  auto snapshot = listeners;
  // The walk uses the copy, but each entry is looked up in the live list by id just before its
  // call. If the first listener removes the second, the second is skipped; one added during the
  // walk is first called at the next change.
  for (auto &[id, listener] : snapshot) {
    bool present = std::any_of(listeners.begin(), listeners.end(),
                               [id = id](const auto &entry) { return entry.first == id; });
    if (present) listener(keys);
  }
}

void SettingsBackend::notify(const std::vector<std::string> &keys) { notify_all(listeners_, keys); }

std::vector<std::string> SettingsBackend::read_locks() {
  std::vector<std::string> locks;
  char *text = nullptr;
  size_t length = 0;
  if (y_file_get_contents(lock_file_path(), &text, &length, nullptr)) {
    YCharPtr owned(text);
    for (std::string &line : y_str_split({text, length}, "\n")) {
      // Without a '#' find gives npos and the whole line stays. "/org/example/app/volume  # fixed"
      // keeps the key and two spaces, which the strip below removes; a line holding only a comment
      // ends up empty and is dropped.
      line = line.substr(0, line.find('#'));
      YCharPtr copy(y_strdup(line.c_str()));
      y_strstrip(copy.get());
      if (*copy) locks.emplace_back(copy.get());
    }
  }
  // The binary search in is_locked and the set difference in on_lock_file_event both need sorted
  // input.
  std::sort(locks.begin(), locks.end());
  return locks;
}

bool SettingsBackend::is_locked(const std::string &key) {
  if (!locks_loaded_) {
    // A flag rather than a test for an empty list, so that a missing or empty lock file is not
    // read again for each key.
    locks_loaded_ = true;
    locks_ = read_locks();
  }
  return std::binary_search(locks_.begin(), locks_.end(), key);
}

// Like the key-file watch, the lock file is watched from the first main-loop
// iteration on: a program that runs no loop sets up no watch.
void SettingsBackend::start_lock_watch() {
  lock_idle_id_ = y_idle_add_full(Y_PRIORITY_HIGH, lock_watch_started, this, nullptr);
}

bool SettingsBackend::lock_watch_started(void *data) {
  auto *self = static_cast<SettingsBackend *>(data);
  // Returning false ends this idle source, so its id is forgotten for the destructor not to remove
  // it again.
  self->lock_idle_id_ = 0;
  // The first file event needs an earlier list to compare with, even if no key has been asked
  // about yet.
  if (!self->locks_loaded_) {
    self->locks_loaded_ = true;
    self->locks_ = self->read_locks();
  }
  // Without a watch the locks read at start stay in force; nothing to warn of.
  self->lock_watch_id_ = y_file_watch_add(lock_file_path(), on_lock_file_event, self, nullptr);
  return false;
}

bool SettingsBackend::on_lock_file_event(const char *, unsigned, void *data) {
  auto *self = static_cast<SettingsBackend *>(data);
  std::vector<std::string> now = self->read_locks();
  std::vector<std::string> changed;
  // Keys found in just one of the lists changed state: from {a, b} to {b, c} gives {a, c}, with a
  // unlocked and c locked.
  std::set_symmetric_difference(self->locks_.begin(), self->locks_.end(), now.begin(), now.end(),
                                std::back_inserter(changed));
  // Replaced before the listeners run, so that one asking is_locked gets the new answer.
  self->locks_ = std::move(now);
  self->notify_all(self->writable_listeners_, changed);
  return true;
}

namespace {

class MemoryBackend final : public SettingsBackend {
 public:
  MemoryBackend() : SettingsBackend(y_io_type_from_name("YMemorySettingsBackend")) {}

  YVariantPtr read(const std::string &key, const YVariantType *type) override {
    auto it = values_.find(key);
    if (it == values_.end() || !y_variant_is_of_type(it->second.get(), type)) return {};
    return it->second;
  }

  bool write(const Changes &changes) override {
    // All keys are checked before the first is touched, which makes the write all or nothing.
    for (const auto &change : changes)
      if (!get_writable(change.first)) return false;
    std::vector<std::string> changed;
    for (const auto &[key, value] : changes) {
      auto it = values_.find(key);
      if (!value) {
        if (it == values_.end()) continue;
        values_.erase(it);
      } else {
        if (it != values_.end() && y_variant_equal(it->second.get(), value.get())) continue;
        values_[key] = value;
      }
      changed.push_back(key);
    }
    // Sent after the whole set is stored, so a listener reading several keys sees them all new.
    // Resets of absent keys and equal values are left out.
    notify(changed);
    return true;
  }

  bool get_writable(const std::string &key) override { return !is_locked(key); }

 private:
  std::map<std::string, YVariantPtr> values_;
};

SettingsBackend *make_default_backend() {
  const char *name = y_getenv("YSETTINGS_BACKEND");
  if (name && std::string_view(name) == "memory") return y_memory_settings_backend_new();
  if (name && *name && std::string_view(name) != "keyfile")
    y_warning("unknown settings backend '%s'; using 'keyfile'", name);
  return y_keyfile_settings_backend_new(y_settings_default_keyfile_path().c_str());
}

}  // namespace

std::string y_settings_default_keyfile_path() {
  return y_build_filename_str({y_get_user_config_dir(), "ylem", "settings.ini"});
}

SettingsBackend *y_memory_settings_backend_new() { return new MemoryBackend; }

SettingsBackend *y_settings_backend_get_default() {
  // Built on the first call; later changes to the environment variable have no effect.
  static SettingsBackend *backend = make_default_backend();
  return backend;
}
