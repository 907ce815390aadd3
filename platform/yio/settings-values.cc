// The typed getters and setters: each checks that the key has the type its
// name promises, then goes through y_settings_get_value / _set_value, so
// ranges, choices, locks and "changed" work as they do for any value.

#include <string>
#include <vector>

#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include "yio/settings.h"

namespace {

enum class Kind { plain, enumerated, flags };

// The key, when it exists and its values are of `type` (and, for the enum
// and flags forms, of such a type); else null with a critical report.
KeyPtr typed_key(YSettings *settings, const char *name, const char *type, Kind kind) {
  KeyPtr key(y_settings_lookup_key(settings, name));
  if (!key) return key;
  const char *actual = y_variant_type_peek_string(y_settings_schema_key_get_value_type(key.get()));
  bool fits = actual == std::string_view(type);
  if (kind == Kind::enumerated) fits = fits && y_settings_schema_key_is_enum(key.get());
  if (kind == Kind::flags) fits = fits && y_settings_schema_key_is_flags(key.get());
  if (!fits) {
    std::string wanted = kind == Kind::enumerated ? "of an enumerated type"
                         : kind == Kind::flags    ? "of a flags type"
                                                  : std::string("of type '") + type + "'";
    y_critical("key '%s' in schema '%s' is not %s", name,
               y_settings_schema_get_id(y_settings_peek_schema(settings)), wanted.c_str());
    key.reset();
  }
  return key;
}

// The key with its value in `value` when it has `type`, else null (after a
// critical report).
KeyPtr key_and_value(YSettings *settings, const char *name, const char *type, Kind kind,
                     YVariantPtr &value) {
  KeyPtr key = typed_key(settings, name, type, kind);
  if (key) value = YVariantPtr::adopt(y_settings_get_value(settings, name));
  return key;
}

YVariantPtr typed_value(YSettings *settings, const char *name, const char *type) {
  YVariantPtr value;
  key_and_value(settings, name, type, Kind::plain, value);
  return value;
}

// The numbers of the nicks an enumerated key (one) or a flags key holds,
// or'ed together. Values read have had their aliases resolved, so each is
// one of the type's nicks.
yuint nick_numbers(YSettings *settings, const char *name, Kind kind) {
  YVariantPtr v;
  KeyPtr key = key_and_value(settings, name, kind == Kind::flags ? "as" : "s", kind, v);
  if (!key) return 0;
  std::vector<std::string> nicks;
  if (kind == Kind::flags) {
    YStrvPtr all(y_variant_dup_strv(v.get(), nullptr));
    nicks.assign(all.get(), all.get() + y_strv_length(all.get()));
  } else {
    nicks.emplace_back(y_variant_get_string(v.get(), nullptr));
  }
  yuint result = 0;
  for (const std::string &nick : nicks) {
    yuint number = 0;
    if (y_settings_schema_key_enum_value(key.get(), nick.c_str(), &number)) result |= number;
  }
  return result;
}

// The value of a key of `type` through `get`; zero after a critical report
// when the key is missing or of another type.
template <typename T, auto Get>
T get_scalar(YSettings *settings, const char *name, const char *type) {
  YVariantPtr v = typed_value(settings, name, type);
  return v ? static_cast<T>(Get(v.get())) : T{};
}

// Stores `value` (floating) when the key has `type`; drops it otherwise.
yboolean set_typed(YSettings *settings, const char *name, const char *type, YVariant *value) {
  YVariantPtr owned(value);
  if (!typed_key(settings, name, type, Kind::plain)) return false;
  return y_settings_set_value(settings, name, owned.get());
}

}  // namespace

// Each check names the argument that failed, as the caller wrote it.
#define Y_SETTINGS_CHECK(settings, key, fail)        \
  do {                                               \
    y_return_val_if_fail(settings != nullptr, fail); \
    y_return_val_if_fail(key != nullptr, fail);      \
  } while (0)

// The scalar types' getter and setter pairs differ only in these names.
#define Y_SETTINGS_SCALAR(name, ctype, type_string, get, make)                        \
  ctype y_settings_get_##name(YSettings *settings, const char *key) {                 \
    Y_SETTINGS_CHECK(settings, key, ctype{});                                         \
    return get_scalar<ctype, get>(settings, key, type_string);                        \
  }                                                                                   \
  yboolean y_settings_set_##name(YSettings *settings, const char *key, ctype value) { \
    Y_SETTINGS_CHECK(settings, key, false);                                           \
    return set_typed(settings, key, type_string, make(value));                        \
  }

Y_SETTINGS_SCALAR(boolean, yboolean, "b", y_variant_get_boolean, y_variant_new_boolean)
Y_SETTINGS_SCALAR(int, yint, "i", y_variant_get_int32, y_variant_new_int32)
Y_SETTINGS_SCALAR(uint, yuint, "u", y_variant_get_uint32, y_variant_new_uint32)
Y_SETTINGS_SCALAR(int64, yint64, "x", y_variant_get_int64, y_variant_new_int64)
Y_SETTINGS_SCALAR(double, ydouble, "d", y_variant_get_double, y_variant_new_double)

char *y_settings_get_string(YSettings *settings, const char *key) {
  Y_SETTINGS_CHECK(settings, key, nullptr);
  YVariantPtr v = typed_value(settings, key, "s");
  return v ? y_variant_dup_string(v.get(), nullptr) : nullptr;
}

yboolean y_settings_set_string(YSettings *settings, const char *key, const char *value) {
  Y_SETTINGS_CHECK(settings, key, false);
  y_return_val_if_fail(value != nullptr, false);
  return set_typed(settings, key, "s", y_variant_new_string(value));
}

char **y_settings_get_strv(YSettings *settings, const char *key) {
  Y_SETTINGS_CHECK(settings, key, nullptr);
  YVariantPtr v = typed_value(settings, key, "as");
  return v ? y_variant_dup_strv(v.get(), nullptr) : nullptr;
}

yboolean y_settings_set_strv(YSettings *settings, const char *key, const char *const *value) {
  Y_SETTINGS_CHECK(settings, key, false);
  // No list is the empty one (y_variant_new_strv refuses null).
  static const char *const kEmpty[] = {nullptr};
  return set_typed(settings, key, "as", y_variant_new_strv(value ? value : kEmpty, -1));
}

yint y_settings_get_enum(YSettings *settings, const char *key) {
  Y_SETTINGS_CHECK(settings, key, 0);
  return static_cast<yint>(nick_numbers(settings, key, Kind::enumerated));
}

yboolean y_settings_set_enum(YSettings *settings, const char *key, yint value) {
  Y_SETTINGS_CHECK(settings, key, false);
  KeyPtr k = typed_key(settings, key, "s", Kind::enumerated);
  if (!k) return false;
  const char *nick = y_settings_schema_key_enum_nick(k.get(), static_cast<yuint>(value));
  if (!nick) {
    y_critical("%d is not a value of the enumerated type of key '%s' in schema '%s'", value, key,
               y_settings_schema_get_id(y_settings_peek_schema(settings)));
    return false;
  }
  return y_settings_set_value(settings, key, y_variant_new_string(nick));
}

yuint y_settings_get_flags(YSettings *settings, const char *key) {
  Y_SETTINGS_CHECK(settings, key, 0);
  return nick_numbers(settings, key, Kind::flags);
}

yboolean y_settings_set_flags(YSettings *settings, const char *key, yuint value) {
  Y_SETTINGS_CHECK(settings, key, false);
  KeyPtr k = typed_key(settings, key, "as", Kind::flags);
  if (!k) return false;
  std::vector<const char *> nicks;
  for (yuint bit = 1; bit; bit <<= 1) {
    if (!(value & bit)) continue;
    const char *nick = y_settings_schema_key_enum_nick(k.get(), bit);
    if (!nick) {
      y_critical("0x%x holds bits that no nick of the flags type of key '%s' in schema '%s' names",
                 value, key, y_settings_schema_get_id(y_settings_peek_schema(settings)));
      return false;
    }
    nicks.push_back(nick);
  }
  nicks.push_back(nullptr);
  return y_settings_set_value(settings, key, y_variant_new_strv(nicks.data(), -1));
}
