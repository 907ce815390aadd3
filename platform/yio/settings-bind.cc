// Bindings between a settings key and an object's property: the key's
// value goes to the property when the key changes, the property's value to
// the key when the property changes. A binding lives as data on the object,
// so it ends with the object or with y_settings_unbind.
#include <cstring>
#include <string>
#include <vector>

#include "ylem/log.h"
#include "yio/settings.h"

namespace {

// Gives the name under which a binding is kept on the object. Both spellings of a property,
// "font_size" and "font-size", lead to the same name, so unbinding works with either.
std::string data_key(const char *property) {
  std::string name = property;
  for (char &c : name)
    if (c == '_') c = '-';
  return "y-settings-binding::" + name;
}

bool type_is(const YVariantType *type, const char *text) {
  return y_variant_type_equal(type, Y_VARIANT_TYPE(text));
}

// Whether values of the key's type can stand for values of the property.
bool compatible(YParamSpec *pspec, const YVariantType *type) {
  // The types must match exactly, with no widening: an int property does not bind to an "x" key.
  // Enumerations are stored by nick as a string and flags as an array of nicks. Any other kind of
  // property is refused here, so the conversions below meet only the kinds listed.
  switch (y_type_fundamental(pspec->value_type)) {
    case Y_TYPE_BOOLEAN: return type_is(type, "b");
    case Y_TYPE_INT: return type_is(type, "i");
    case Y_TYPE_UINT: return type_is(type, "u");
    case Y_TYPE_INT64: return type_is(type, "x");
    case Y_TYPE_UINT64: return type_is(type, "t");
    case Y_TYPE_DOUBLE: return type_is(type, "d");
    case Y_TYPE_STRING:
    case Y_TYPE_ENUM: return type_is(type, "s");
    case Y_TYPE_FLAGS: return type_is(type, "as");
    case Y_TYPE_VARIANT:
      return y_variant_type_equal(reinterpret_cast<YParamSpecVariant *>(pspec)->type, type);
    default: return false;
  }
}

// Sets `out` (initialised to the property's type) from the key's value;
// false when the value has no counterpart (a nick the enumeration lacks).
bool to_property(YParamSpec *pspec, YVariant *v, bool invert, YValue *out) {
  switch (y_type_fundamental(pspec->value_type)) {
    // Comparing with invert flips the value when invert is true and leaves it when false: true !=
    // true gives false. to_key uses the same test, so a round trip returns the original.
    case Y_TYPE_BOOLEAN: y_value_set_boolean(out, y_variant_get_boolean(v) != invert); return true;
    case Y_TYPE_INT: y_value_set_int(out, y_variant_get_int32(v)); return true;
    case Y_TYPE_UINT: y_value_set_uint(out, y_variant_get_uint32(v)); return true;
    case Y_TYPE_INT64: y_value_set_int64(out, y_variant_get_int64(v)); return true;
    case Y_TYPE_UINT64: y_value_set_uint64(out, y_variant_get_uint64(v)); return true;
    case Y_TYPE_DOUBLE: y_value_set_double(out, y_variant_get_double(v)); return true;
    case Y_TYPE_STRING: y_value_set_string(out, y_variant_get_string(v, nullptr)); return true;
    case Y_TYPE_ENUM: {
      auto *klass = reinterpret_cast<YParamSpecEnum *>(pspec)->enum_class;
      YEnumValue *found = y_enum_get_value_by_nick(klass, y_variant_get_string(v, nullptr));
      if (found) y_value_set_enum(out, found->value);
      return found != nullptr;
    }
    case Y_TYPE_FLAGS: {
      auto *klass = reinterpret_cast<YParamSpecFlags *>(pspec)->flags_class;
      // Each nick adds its bits: nicks for 1 and 4 give 5, and an empty array gives 0. A single
      // unknown nick refuses the whole value rather than dropping that part of it.
      yuint bits = 0;
      for (size_t i = 0, n = y_variant_n_children(v); i < n; i++) {
        YVariant *child = y_variant_get_child_value(v, i);
        YFlagsValue *found = y_flags_get_value_by_nick(klass, y_variant_get_string(child, nullptr));
        y_variant_unref(child);
        if (!found) return false;
        bits |= found->value;
      }
      y_value_set_flags(out, bits);
      return true;
    }
    case Y_TYPE_VARIANT: y_value_set_variant(out, v); return true;
    default: return false;
  }
}

// The key's value for the property's value (floating), or null when it has
// none (a number that is no value of the enumeration).
YVariant *to_key(YParamSpec *pspec, const YValue *value, bool invert) {
  switch (y_type_fundamental(pspec->value_type)) {
    case Y_TYPE_BOOLEAN: return y_variant_new_boolean(y_value_get_boolean(value) != invert);
    case Y_TYPE_INT: return y_variant_new_int32(y_value_get_int(value));
    case Y_TYPE_UINT: return y_variant_new_uint32(y_value_get_uint(value));
    case Y_TYPE_INT64: return y_variant_new_int64(y_value_get_int64(value));
    case Y_TYPE_UINT64: return y_variant_new_uint64(y_value_get_uint64(value));
    case Y_TYPE_DOUBLE: return y_variant_new_double(y_value_get_double(value));
    case Y_TYPE_STRING: {
      const char *text = y_value_get_string(value);
      // A string variant cannot hold null, so a null property is stored as an empty string and
      // comes back as one.
      return y_variant_new_string(text ? text : "");
    }
    case Y_TYPE_ENUM: {
      auto *klass = reinterpret_cast<YParamSpecEnum *>(pspec)->enum_class;
      YEnumValue *found = y_enum_get_value(klass, y_value_get_enum(value));
      return found ? y_variant_new_string(found->value_nick) : nullptr;
    }
    case Y_TYPE_FLAGS: {
      auto *klass = reinterpret_cast<YParamSpecFlags *>(pspec)->flags_class;
      yuint bits = y_value_get_flags(value);
      std::vector<const char *> nicks;
      // Values are tried in class order and their bits cleared once matched. With values 1, 2 and
      // 4, a property of 5 matches 1, leaving 4, skips 2, then matches 4, leaving 0. A combined
      // value 3 listed after 1 and 2 is not reached, as its bits are gone by then. A value of 0
      // has to be skipped because it would match anything.
      for (yuint i = 0; i < klass->n_values; i++)
        if (klass->values[i].value && (bits & klass->values[i].value) == klass->values[i].value) {
          nicks.push_back(klass->values[i].value_nick);
          bits &= ~klass->values[i].value;
        }
      // Bits left over belong to no listed value, and storing the rest alone would silently change
      // the property's meaning.
      if (bits) return nullptr;
      // The vector has no closing null, so the length must be passed.
      return y_variant_new_strv(nicks.data(), static_cast<yssize>(nicks.size()));
    }
    case Y_TYPE_VARIANT: {
      YVariant *v = y_value_get_variant(value);
      return v ? y_variant_ref(v) : nullptr;
    }
    default: return nullptr;
  }
}

// Ties one property to one key and serves as the user data of both signal handlers. The object
// owns it through its data slot, and destroy is its only end. The handler ids stay 0 for a
// direction that was not asked for.
struct Binding {
  YSettings *settings;  // a reference
  YObject *object;      // not counted: the binding is the object's data
  std::string key;
  KeyPtr schema_key;
  YParamSpec *pspec;
  bool invert;
  yulong changed_handler = 0;
  yulong notify_handler = 0;
  bool busy = false;  // set while one side is being written from the other

  // Gives the property the key's value.
  void key_to_property() {
    YVariant *v = y_settings_get_value(settings, key.c_str());
    if (!v) return;
    YValue value = Y_VALUE_INIT;
    y_value_init(&value, pspec->value_type);
    if (to_property(pspec, v, invert, &value)) {
      // Setting the property can emit its notify signal at once. Without the flag on_notify would
      // then write the value just read straight back to the key.
      busy = true;
      y_object_set_property(object, pspec->name, &value);
      busy = false;
    } else {
      y_warning("value of key '%s' has no counterpart for property '%s'", key.c_str(), pspec->name);
    }
    y_value_unset(&value);
    y_variant_unref(v);
  }

  // Stores the property's value in the key; a value the key refuses is not
  // stored and the property gets the key's value back.
  void property_to_key() {
    YValue value = Y_VALUE_INIT;
    y_object_get_property(object, pspec->name, &value);
    // The value starts without a type and the property read gives it one. If it is still untyped
    // there is nothing to convert, and this counts as a value that cannot be stored.
    YVariant *v = value.y_type ? to_key(pspec, &value, invert) : nullptr;
    y_value_unset(&value);
    if (v) y_variant_ref_sink(v);
    // The tests run left to right and stop at the first failure, so the range is checked before
    // any write. The comma expression raises busy just ahead of the write, keeping on_changed from
    // setting the property again while it is the source.
    bool stored = v && y_settings_schema_key_range_check(schema_key.get(), v) &&
                  (busy = true, y_settings_set_value(settings, key.c_str(), v));
    busy = false;
    if (v) y_variant_unref(v);
    if (stored) return;
    y_warning("property '%s' holds a value that key '%s' does not take; it is not stored",
              pspec->name, key.c_str());
    // busy is down again by now and key_to_property raises it itself, so putting the old value
    // back does not start another attempt to store.
    key_to_property();
  }

  static void on_changed(YSettings *, const char *, ypointer data) {
    auto *b = static_cast<Binding *>(data);
    if (!b->busy) b->key_to_property();
  }

  static void on_notify(YObject *, YParamSpec *, ypointer data) {
    auto *b = static_cast<Binding *>(data);
    if (!b->busy) b->property_to_key();
  }

  static void destroy(ypointer data) {
    auto *b = static_cast<Binding *>(data);
    // The handlers hold this binding as their data, so they must go before it is deleted, and the
    // settings reference must last until its handler is disconnected.
    if (b->changed_handler) y_signal_handler_disconnect(b->settings, b->changed_handler);
    // As the object is finalised its handlers are gone already.
    if (b->notify_handler && y_signal_handler_is_connected(b->object, b->notify_handler))
      y_signal_handler_disconnect(b->object, b->notify_handler);
    y_object_unref(b->settings);
    delete b;
  }
};

}  // namespace

void y_settings_bind(YSettings *settings, const char *key, ypointer object, const char *property,
                     YSettingsBindFlags flags) {
  y_return_if_fail(settings != nullptr && key != nullptr && property != nullptr);
  y_return_if_fail(Y_IS_OBJECT(object));
  auto *o = static_cast<YObject *>(object);
  // A failed lookup ends the call with nothing attached. The binding is allocated only after all
  // the checks, so none of the early returns has one to free, and an earlier binding of the
  // property stays in place.
  KeyPtr schema_key(y_settings_lookup_key(settings, key));
  if (!schema_key) return;
  YParamSpec *pspec = y_object_class_find_property(Y_OBJECT_GET_CLASS(o), property);
  const char *type_name = y_type_name(Y_TYPE_FROM_INSTANCE(o));
  if (!pspec) {
    y_critical("y_settings_bind: object class '%s' has no property named '%s'", type_name,
               property);
    return;
  }
  // Naming no direction means both. Passing only the invert flag, for example, binds both ways
  // with inversion.
  if (!(flags & (Y_SETTINGS_BIND_GET | Y_SETTINGS_BIND_SET)))
    flags = YSettingsBindFlags(flags | Y_SETTINGS_BIND_GET | Y_SETTINGS_BIND_SET);
  const YVariantType *type = y_settings_schema_key_get_value_type(schema_key.get());
  if (!compatible(pspec, type)) {
    y_critical(
        "y_settings_bind: property '%s' of type '%s' cannot be bound to key '%s' of type "
        "'%s'",
        pspec->name, y_type_name(pspec->value_type), key, y_variant_type_peek_string(type));
    return;
  }
  if ((flags & Y_SETTINGS_BIND_INVERT_BOOLEAN) &&
      y_type_fundamental(pspec->value_type) != Y_TYPE_BOOLEAN) {
    y_critical("y_settings_bind: property '%s' is not boolean and cannot be inverted", pspec->name);
    return;
  }
  // A construct-only property counts as not writable here, since it can be set only while the
  // object is being created.
  if ((flags & Y_SETTINGS_BIND_GET) &&
      (!(pspec->flags & Y_PARAM_WRITABLE) || (pspec->flags & Y_PARAM_CONSTRUCT_ONLY))) {
    y_critical("y_settings_bind: property '%s' of object class '%s' is not writable", pspec->name,
               type_name);
    return;
  }
  if ((flags & Y_SETTINGS_BIND_SET) && !(pspec->flags & Y_PARAM_READABLE)) {
    y_critical("y_settings_bind: property '%s' of object class '%s' is not readable", pspec->name,
               type_name);
    return;
  }
  auto *b = new Binding{
      static_cast<YSettings *>(y_object_ref(settings)), o, key, std::move(schema_key), pspec,
      (flags & Y_SETTINGS_BIND_INVERT_BOOLEAN) != 0};
  // Replacing an earlier binding of the property ends that one first.
  y_object_set_data_full(o, data_key(pspec->name).c_str(), b, Binding::destroy);
  if (flags & Y_SETTINGS_BIND_GET) {
    // The detail after "::" limits the signal to this one key, so other keys of the same settings
    // do not reach the handler.
    std::string detailed = "changed::" + b->key;
    b->changed_handler =
        y_signal_connect(settings, detailed.c_str(), Y_CALLBACK(Binding::on_changed), b);
    // The key wins at the start: its value replaces whatever the property held. In a binding with
    // only the set direction nothing is copied here, and the key is first written when the
    // property next changes.
    b->key_to_property();
  }
  if (flags & Y_SETTINGS_BIND_SET) {
    std::string detailed = std::string("notify::") + pspec->name;
    b->notify_handler = y_signal_connect(o, detailed.c_str(), Y_CALLBACK(Binding::on_notify), b);
  }
}

void y_settings_unbind(ypointer object, const char *property) {
  y_return_if_fail(Y_IS_OBJECT(object));
  y_return_if_fail(property != nullptr);
  auto *o = static_cast<YObject *>(object);
  std::string name = data_key(property);
  if (!y_object_get_data(o, name.c_str())) {
    y_critical("y_settings_unbind: property '%s' of object class '%s' is not bound", property,
               y_type_name(Y_TYPE_FROM_INSTANCE(o)));
    return;
  }
  // Clearing the slot runs Binding::destroy, which disconnects the handlers, drops the settings
  // reference and frees the binding.
  y_object_set_data(o, name.c_str(), nullptr);
}
