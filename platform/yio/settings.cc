// Settings objects: values of a schema's keys at a path, read and written
// through the backend, with "changed" signals and delayed apply.
#include "yio/settings.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>

#include "ylem/log.h"
#include "yio/settings-backend.h"
#include "yio/yio-types.h"

namespace {

// Both end slashes matter because full key paths are made by plain joining: "/a/b/" and "c" give
// "/a/b/c". The root "/" passes, its one character serving as both ends; "/a", "a/" and "/a//b/"
// fail. The length is tested first so that an empty path never indexes path[n - 1].
bool is_valid_path(const char *path) {
  std::size_t n = std::strlen(path);
  return n > 0 && path[0] == '/' && path[n - 1] == '/' && !std::strstr(path, "//");
}

// "changed::KEY" and "writable-changed::KEY" (settings, key name, user data).
yuint changed_signal, writable_changed_signal;

enum { PROP_0, PROP_SCHEMA_ID, PROP_PATH, PROP_BACKEND, PROP_DELAY_APPLY, PROP_HAS_UNAPPLIED };

void settings_get_property(YObject *object, yuint id, YValue *value, YParamSpec *pspec);

void settings_class_init(ypointer klass, ypointer) {
  auto *object_class = static_cast<YObjectClass *>(klass);
  object_class->get_property = settings_get_property;
  // Settings are made by y_settings_new and its kin only, so the
  // construct-only properties are never set through the object system.
  auto construct_only = YParamFlags(Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT_ONLY);
  y_object_class_install_property(
      object_class, PROP_SCHEMA_ID,
      y_param_spec_string("schema-id", "Schema id", "The id of the settings' schema", nullptr,
                          construct_only));
  y_object_class_install_property(
      object_class, PROP_PATH,
      y_param_spec_string("path", "Path", "Where the settings are stored", nullptr,
                          construct_only));
  y_object_class_install_property(
      object_class, PROP_BACKEND,
      y_param_spec_object("backend", "Backend", "What stores the values",
                          y_io_type_from_name("YSettingsBackend"), construct_only));
  y_object_class_install_property(
      object_class, PROP_DELAY_APPLY,
      y_param_spec_boolean("delay-apply", "Delay apply", "Whether changes are held until applied",
                           FALSE, Y_PARAM_READABLE));
  y_object_class_install_property(
      object_class, PROP_HAS_UNAPPLIED,
      y_param_spec_boolean("has-unapplied", "Has unapplied", "Whether changes are held", FALSE,
                           Y_PARAM_READABLE));
}

yuint new_key_signal(const char *name, YType type) {
  yuint id = y_signal_new(name, type, YSignalFlags(Y_SIGNAL_RUN_LAST | Y_SIGNAL_DETAILED), 0,
                          nullptr, nullptr, y_cclosure_marshal_VOID__STRING, Y_TYPE_NONE, 1,
                          Y_TYPE_STRING | Y_SIGNAL_TYPE_STATIC_SCOPE);
  y_signal_set_va_marshaller(id, type, y_cclosure_marshal_VOID__STRINGv);
  return id;
}

YType settings_type() {
  static YType type = [] {
    y_io_types_ensure();
    YType t = y_type_register_static(Y_TYPE_OBJECT, "YSettings", settings_class_init);
    changed_signal = new_key_signal("changed", t);
    writable_changed_signal = new_key_signal("writable-changed", t);
    return t;
  }();
  return type;
}

}  // namespace

struct _YSettings final : YObjectBase<_YSettings> {
 public:
  _YSettings(YSettingsSchema *schema, SettingsBackend *backend, std::string path)
      : YObjectBase(settings_type()),
        schema_(y_settings_schema_ref(schema)),
        backend_(y_object_ref(backend)),
        path_(std::move(path)) {
    listener_ = backend_->add_listener(
        [this](const std::vector<std::string> &keys) { backend_changed(keys); });
    writable_listener_ = backend_->add_writable_listener(
        [this](const std::vector<std::string> &keys) { writability_changed(keys); });
  }
  ~_YSettings() {
    backend_->remove_listener(listener_);
    backend_->remove_listener(writable_listener_);
    y_object_unref(backend_);
    y_settings_schema_unref(schema_);
  }

  // The key object, or null with a critical report.
  KeyPtr key(const char *name) const {
    KeyPtr key(y_settings_schema_find_key(schema_, name));
    if (!key)
      y_critical("settings schema '%s' does not contain a key named '%s'",
                 y_settings_schema_get_id(schema_), name);
    return key;
  }

  // The held or stored value of key `name` of `type` as it is, or null.
  YVariantPtr stored_value(const char *name, const YVariantType *type) {
    // While delayed, a held entry wins even when its value is null: that is a held reset, and
    // returning null makes the default apply instead of whatever the backend still stores.
    auto held = delayed_ ? pending_.find(name) : pending_.end();
    if (held != pending_.end()) return held->second;
    return backend_->read_in(path_, name, type);
  }

  // The held or stored value when it fits the key (a new reference), or
  // null: the default applies.
  YVariant *fitting_value(YSettingsSchemaKey *k, const char *name) {
    // The fit is tested on reads too, since a value in the backend need not have passed through
    // set_value.
    YVariantPtr stored = stored_value(name, y_settings_schema_key_get_value_type(k));
    return stored ? y_settings_schema_key_range_fixup(k, stored.get()) : nullptr;
  }

  YVariant *get_value(const char *name) {
    KeyPtr k = key(name);
    if (!k) return nullptr;
    if (YVariant *value = fitting_value(k.get(), name)) return value;
    return y_settings_schema_key_get_default_value(k.get());
  }

  void append_printed_value(const char *name, std::string &out) {
    // A listing prints thousands of defaults: where nothing is stored and
    // no translation can replace it, the default is printed from its
    // stored bytes without a key being made.
    YSettingsEntryView entry;
    const char *domain = nullptr;
    // The order matters: peeking fills entry and domain, which the later tests read. A translation
    // needs both the l10n mark and a domain, so a marked key without a domain can still take this
    // short way. stored_value only tells whether something is there; whether it fits is left to
    // get_value below.
    if (y_settings_schema_peek_entry(schema_, name, entry, &domain) && !(entry.l10n && domain) &&
        !stored_value(name, Y_VARIANT_TYPE(entry.default_value.type.data())) &&
        y_variant_view_print(entry.default_value, true, out))
      return;
    YVariantPtr value = YVariantPtr::adopt(get_value(name));
    out += y_variant_print_string(value.get(), true);
  }

  bool set_value(const char *name, YVariantPtr value) {
    KeyPtr k = key(name);
    if (!k) return false;
    if (value && !y_settings_schema_key_range_check(k.get(), value.get())) {
      y_critical("value for key '%s' in schema '%s' does not fit the key", name,
                 y_settings_schema_get_id(schema_));
      return false;
    }
    if (!backend_->is_key_writable(path_ + name)) return false;
    if (delayed_) {
      bool had_unapplied = !pending_.empty();
      pending_[name] = std::move(value);
      emit_changed(name);
      if (!had_unapplied) y_object_notify(this, "has-unapplied");
      return true;
    }
    return backend_->write({{path_ + name, std::move(value)}});
  }

  // The held changes are gone (stored or dropped): "has-unapplied" falls.
  void forget_pending() {
    if (pending_.empty()) return;
    pending_.clear();
    y_object_notify(this, "has-unapplied");
  }

  void revert() {
    std::vector<std::string> names;
    for (const auto &entry : pending_) names.push_back(entry.first);
    forget_pending();
    for (const std::string &name : names) emit_changed(name.c_str());
  }

  bool apply() {
    SettingsBackend::Changes changes;
    bool all_writable = true;
    for (auto &[name, value] : pending_) {
      if (backend_->is_key_writable(path_ + name))
        changes.emplace(path_ + name, std::move(value));
      else
        all_writable = false;
    }
    forget_pending();
    if (changes.empty()) return all_writable;
    // The held changes were announced when they were made.
    applying_ = true;
    bool stored = backend_->write(changes);
    applying_ = false;
    return stored && all_writable;
  }

  void emit_changed(const char *name) {
    // The name goes in twice: as the detail, which selects "changed::KEY" handlers, and as the
    // string argument handlers receive.
    y_signal_emit(this, changed_signal, y_quark_from_string(name), name);
  }

  YSettingsSchema *schema_;
  SettingsBackend *backend_;
  std::string path_;
  // Not cleared by apply, so changes made afterwards are held again.
  bool delayed_ = false;
  // Held changes by key name without the path; a null value is a held reset.
  std::map<std::string, YVariantPtr, std::less<>> pending_;

 private:
  void backend_changed(const std::vector<std::string> &keys) {
    if (applying_) return;
    y_object_ref(this);  // a handler may drop the last other reference
    for (const std::string &full : keys) {
      // With path_ "/a/b/", the key "/a/b/c" gives the name "c", while "/a/x" lies outside and
      // "/a/b/" itself leaves no name. "/a/b/d/e" gives "d/e", which the slash test below drops
      // because it belongs to a deeper path.
      if (full.size() <= path_.size() || full.compare(0, path_.size(), path_) != 0) continue;
      std::string name = full.substr(path_.size());
      if (name.find('/') != std::string::npos) continue;
      if (delayed_ && pending_.count(name)) continue;  // this object shows the held value
      // Asked through has_key rather than key(), which would report a critical error for a stored
      // key this schema does not know.
      if (!y_settings_schema_has_key(schema_, name.c_str())) continue;
      emit_changed(name.c_str());
    }
    y_object_unref(this);
  }

  void writability_changed(const std::vector<std::string> &keys) {
    y_object_ref(this);
    for (const std::string &full : keys) {
      if (full.size() <= path_.size() || full.compare(0, path_.size(), path_) != 0) continue;
      std::string name = full.substr(path_.size());
      if (name.find('/') != std::string::npos || !y_settings_schema_has_key(schema_, name.c_str()))
        continue;
      y_signal_emit(this, writable_changed_signal, y_quark_from_string(name.c_str()), name.c_str());
    }
    y_object_unref(this);
  }

  unsigned long listener_ = 0, writable_listener_ = 0;
  bool applying_ = false;
};

namespace {

void settings_get_property(YObject *object, yuint id, YValue *value, YParamSpec *) {
  auto *settings = static_cast<YSettings *>(object);
  switch (id) {
    case PROP_SCHEMA_ID:
      y_value_set_string(value, y_settings_schema_get_id(settings->schema_));
      break;
    case PROP_PATH: y_value_set_string(value, settings->path_.c_str()); break;
    case PROP_BACKEND: y_value_set_object(value, static_cast<YObject *>(settings->backend_)); break;
    case PROP_DELAY_APPLY: y_value_set_boolean(value, settings->delayed_); break;
    case PROP_HAS_UNAPPLIED: y_value_set_boolean(value, !settings->pending_.empty()); break;
    default: break;
  }
}

YSettings *new_settings(YSettingsSchema *schema, SettingsBackend *backend, const char *path) {
  if (!path) path = y_settings_schema_get_path(schema);
  if (!path) {
    y_critical("settings schema '%s' is relocatable; a path must be given",
               y_settings_schema_get_id(schema));
    return nullptr;
  }
  if (!is_valid_path(path)) {
    y_critical("invalid settings path '%s'", path);
    return nullptr;
  }
  return new YSettings(schema, backend ? backend : y_settings_backend_get_default(), path);
}

// The settings of the installed schema schema_id at path (null: its own).
YSettings *new_installed(const char *schema_id, const char *path) {
  YSettingsSchema *schema =
      y_settings_schema_source_lookup(y_settings_schema_source_get_default(), schema_id, true);
  if (!schema) {
    y_critical("settings schema '%s' is not installed", schema_id);
    return nullptr;
  }
  const char *own = y_settings_schema_get_path(schema);
  YSettings *settings = nullptr;
  // With the fixed path "/a/", a given "/a/" goes on and "/b/" is refused. A schema without a path
  // of its own passes here whatever is given, and y_settings_new_full checks the rest.
  if (path && own && std::strcmp(path, own) != 0)
    y_critical("settings schema '%s' has the fixed path '%s', not '%s'", schema_id, own, path);
  else
    settings = y_settings_new_full(schema, nullptr, path);
  // The settings object took its own reference, so the one from the lookup is dropped whether or
  // not an object was made.
  y_settings_schema_unref(schema);
  return settings;
}

}  // namespace

YType y_settings_get_type() { return settings_type(); }

YSettings *y_settings_new(const char *schema_id) {
  y_return_val_if_fail(schema_id != nullptr, nullptr);
  return new_installed(schema_id, nullptr);
}

YSettings *y_settings_new_with_path(const char *schema_id, const char *path) {
  y_return_val_if_fail(schema_id != nullptr && path != nullptr, nullptr);
  return new_installed(schema_id, path);
}

YSettings *y_settings_new_full(YSettingsSchema *schema, YSettingsBackend *backend,
                               const char *path) {
  y_return_val_if_fail(schema != nullptr, nullptr);
  return new_settings(schema, backend ? y_settings_backend_from_handle(backend) : nullptr, path);
}

YVariant *y_settings_get_value(YSettings *settings, const char *key) {
  y_return_val_if_fail(settings != nullptr && key != nullptr, nullptr);
  return settings->get_value(key);
}

void y_settings_append_printed_value(YSettings *settings, const char *key, std::string &out) {
  y_return_if_fail(settings != nullptr && key != nullptr);
  settings->append_printed_value(key, out);
}

yboolean y_settings_set_value(YSettings *settings, const char *key, YVariant *value) {
  // A null value is refused because set_value would take it for a reset, which has its own
  // function below.
  y_return_val_if_fail(settings != nullptr && key != nullptr && value != nullptr, false);
  return settings->set_value(key, YVariantPtr(value));
}

yboolean y_settings_reset(YSettings *settings, const char *key) {
  y_return_val_if_fail(settings != nullptr && key != nullptr, false);
  return settings->set_value(key, YVariantPtr());
}

yboolean y_settings_is_writable(YSettings *settings, const char *key) {
  y_return_val_if_fail(settings != nullptr && key != nullptr, false);
  if (!settings->key(key)) return false;
  return settings->backend_->get_writable(settings->path_ + key);
}

char **y_settings_list_keys(YSettings *settings) {
  y_return_val_if_fail(settings != nullptr, nullptr);
  return y_settings_schema_list_keys(settings->schema_);
}

char **y_settings_list_children(YSettings *settings) {
  y_return_val_if_fail(settings != nullptr, nullptr);
  return y_settings_schema_list_children(settings->schema_);
}

YSettings *y_settings_get_child(YSettings *settings, const char *name) {
  y_return_val_if_fail(settings != nullptr && name != nullptr, nullptr);
  YSettingsSchema *child = y_settings_schema_get_child_schema(settings->schema_, name);
  if (!child) {
    // A child whose schema is missing or damaged is simply not there; the
    // schema source has warned about a damaged one.
    const std::vector<std::string> &names = y_settings_schema_child_names(settings->schema_);
    if (std::find(names.begin(), names.end(), name) == names.end())
      y_critical("settings schema '%s' has no child '%s'",
                 y_settings_schema_get_id(settings->schema_), name);
    return nullptr;
  }
  const char *own = y_settings_schema_get_path(child);
  std::string path = own ? own : settings->path_ + name + "/";
  YSettings *result = new_settings(child, settings->backend_, path.c_str());
  y_settings_schema_unref(child);
  return result;
}

void y_settings_delay(YSettings *settings) {
  y_return_if_fail(settings != nullptr);
  if (settings->delayed_) return;
  settings->delayed_ = true;
  y_object_notify(settings, "delay-apply");
}

void y_settings_revert(YSettings *settings) {
  y_return_if_fail(settings != nullptr);
  settings->revert();
}

yboolean y_settings_get_has_unapplied(YSettings *settings) {
  y_return_val_if_fail(settings != nullptr, FALSE);
  return !settings->pending_.empty();
}

YVariant *y_settings_get_user_value(YSettings *settings, const char *key) {
  y_return_val_if_fail(settings != nullptr && key != nullptr, nullptr);
  KeyPtr k = settings->key(key);
  return k ? settings->fitting_value(k.get(), key) : nullptr;
}

YVariant *y_settings_get_default_value(YSettings *settings, const char *key) {
  y_return_val_if_fail(settings != nullptr && key != nullptr, nullptr);
  KeyPtr k = settings->key(key);
  return k ? y_settings_schema_key_get_default_value(k.get()) : nullptr;
}

YSettingsBackend *y_settings_backend_new_keyfile(const char *path) {
  std::string file = path ? path : y_settings_default_keyfile_path();
  return y_settings_backend_handle(y_keyfile_settings_backend_new(file.c_str()));
}

YSettingsBackend *y_settings_backend_new_memory() {
  return y_settings_backend_handle(y_memory_settings_backend_new());
}

yboolean y_settings_apply(YSettings *settings) {
  y_return_val_if_fail(settings != nullptr, false);
  return settings->apply();
}

void y_settings_sync() { y_settings_backend_get_default()->sync(); }

YSettingsSchemaKey *y_settings_lookup_key(YSettings *settings, const char *name) {
  y_return_val_if_fail(settings != nullptr && name != nullptr, nullptr);
  // The reference passes to the caller, who must unref it.
  return settings->key(name).release();
}

YSettingsSchema *y_settings_peek_schema(YSettings *settings) {
  y_return_val_if_fail(settings != nullptr, nullptr);
  // Borrowed: no reference is added, so a caller that outlives the settings object must take its
  // own.
  return settings->schema_;
}

const char *y_settings_peek_path(YSettings *settings) {
  y_return_val_if_fail(settings != nullptr, nullptr);
  return settings->path_.c_str();
}

void y_settings_get_properties(YSettings *settings, const char *first_property, ...) {
  y_return_if_fail(settings != nullptr);
  va_list args;
  va_start(args, first_property);
  for (const char *name = first_property; name; name = va_arg(args, const char *)) {
    std::string_view property = name;
    if (property == "settings-schema") {
      *va_arg(args, YSettingsSchema **) = y_settings_schema_ref(settings->schema_);
    } else if (property == "path") {
      *va_arg(args, char **) = y_strdup(settings->path_.c_str());
    } else if (property == "schema-id") {
      *va_arg(args, char **) = y_strdup(y_settings_schema_get_id(settings->schema_));
    } else if (property == "backend") {
      *va_arg(args, YSettingsBackend **) = y_settings_backend_handle(settings->backend_);
    } else if (property == "delay-apply") {
      *va_arg(args, yboolean *) = settings->delayed_;
    } else {
      y_critical("YSettings has no property named '%s'", name);
      break;
    }
  }
  va_end(args);
}
