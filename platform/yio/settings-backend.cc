// The settings backend base: listeners for changes, and the start and stop
// of watching when the first listener comes and the last goes.
#include "yio/settings-backend.h"
#include "yio/yio-types.h"

#include <algorithm>

#include "ylem/environ.h"
#include "ylem/fileutils.h"
#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

unsigned long YSettingsBackend::add_listener(Listener listener) {
  unsigned long id = next_listener_++;
  listeners_.emplace_back(id, std::move(listener));
  if (!watching_) {
    watching_ = true;
    start_watching();
  }
  return id;
}

void YSettingsBackend::remove_listener(unsigned long id) {
  std::erase_if(listeners_, [id](const auto &entry) { return entry.first == id; });
}

void YSettingsBackend::notify(const std::vector<std::string> &keys) {
  if (keys.empty()) return;
  // Copy first: a listener may add or remove listeners.
  auto snapshot = listeners_;
  for (auto &[id, listener] : snapshot) {
    bool present = std::any_of(listeners_.begin(), listeners_.end(),
                               [id = id](const auto &entry) { return entry.first == id; });
    if (present) listener(keys);
  }
}

bool YSettingsBackend::is_locked(const std::string &key) {
  if (!locks_loaded_) {
    locks_loaded_ = true;
    const char *file = y_getenv("YSETTINGS_LOCKS");
    char *text = nullptr;
    size_t length = 0;
    if (y_file_get_contents(file ? file : "/etc/ylem/locks", &text, &length, nullptr)) {
      YCharPtr owned(text);
      for (std::string &line : y_str_split({text, length}, "\n")) {
        line = line.substr(0, line.find('#'));
        YCharPtr copy(y_strdup(line.c_str()));
        y_strstrip(copy.get());
        if (*copy) locks_.emplace_back(copy.get());
      }
    }
  }
  return std::find(locks_.begin(), locks_.end(), key) != locks_.end();
}

namespace {

class MemoryBackend final : public YSettingsBackend {
 public:
  MemoryBackend() : YSettingsBackend(y_io_type_from_name("YMemorySettingsBackend")) {}

  YVariantPtr read(const std::string &key, const YVariantType *type) override {
    auto it = values_.find(key);
    if (it == values_.end() || !y_variant_is_of_type(it->second.get(), type)) return {};
    return it->second;
  }

  bool write(const Changes &changes) override {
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
    notify(changed);
    return true;
  }

  bool get_writable(const std::string &key) override { return !is_locked(key); }

 private:
  std::map<std::string, YVariantPtr> values_;
};

YSettingsBackend *make_default_backend() {
  const char *name = y_getenv("YSETTINGS_BACKEND");
  if (name && std::string_view(name) == "memory") return y_memory_settings_backend_new();
  if (name && *name && std::string_view(name) != "keyfile")
    y_warning("unknown settings backend '%s'; using 'keyfile'", name);
  std::string file = y_build_filename_str({y_get_user_config_dir(), "ylem", "settings.ini"});
  return y_keyfile_settings_backend_new(file.c_str());
}

}  // namespace

YSettingsBackend *y_memory_settings_backend_new() { return new MemoryBackend; }

YSettingsBackend *y_settings_backend_get_default() {
  static YSettingsBackend *backend = make_default_backend();
  return backend;
}
