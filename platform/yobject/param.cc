// Parameter specs: named, typed descriptions of a property's value
// with its default and what values fit, counted like the other shared
// records.
#include <cmath>
#include <cstring>

#include "ylem/log.h"
#include "ylem/refcount.h"
#include "ylem/strfuncs.h"
#include "yobject/type.h"

namespace {

// Decides whether a property name may be used: an ASCII letter first, then letters, digits, '-' or
// '_'. So "max_size2" passes, while "2max", the empty string and null fail. The public
// constructors call this before new_spec, which reads the name without a null check of its own.
bool is_valid_name(const char *name) {
  if (!name || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
    return false;
  for (const char *p = name; *p; p++)
    if (!(y_ascii_isalnum(*p) || *p == '-' || *p == '_')) return false;
  return true;
}

// The parameter spec's own type, registered on first need.
YType spec_type(const char *type_name) { return y_type_register_static(Y_TYPE_PARAM, type_name); }

// Allocates and fills the part common to all kinds of spec; the caller then sets the fields
// peculiar to its kind. Spec must be YParamSpec itself or a struct that begins with one, because
// the same address is used as both types. The result carries one reference, which belongs to
// whoever called the public constructor.
template <typename Spec>
Spec *new_spec(const char *type_name, YType value_type, const char *name, const char *nick,
               const char *blurb, YParamFlags flags) {
  // Zeroed memory matters beyond tidiness: owner_type stays 0, which
  // y_object_class_install_property reads as "not installed yet".
  auto *spec = static_cast<Spec *>(y_malloc0(sizeof(Spec)));
  auto *p = reinterpret_cast<YParamSpec *>(spec);  // the first member of every Spec
  // The type name given here is what later tells the kinds apart: kind() reads it back through the
  // class pointer, and freeing, defaults and validation compare it as a string.
  p->y_type_instance.y_class = static_cast<YTypeClass *>(y_type_class_ref(spec_type(type_name)));
  // The name is copied because it is rewritten in place: '_' becomes '-', so "max_size" is stored
  // as "max-size". Lookups in property.cc apply the same replacement to the name they are asked
  // for, so both spellings find the spec.
  char *canonical = y_strdup(name);
  for (char *c = canonical; *c; c++)
    if (*c == '_') *c = '-';
  p->name = canonical;
  p->flags = flags;
  p->value_type = value_type;
  p->nick_ = y_strdup(nick);
  p->blurb_ = y_strdup(blurb);
  p->ref_count = 1;
  return spec;
}

// Shared tail of the numeric constructors. It stores the bounds and default as given, so the
// caller must already have checked minimum <= default <= maximum. T is deduced from all three
// numbers, which therefore need to have the same type.
template <typename Spec, typename T>
YParamSpec *new_ranged(const char *type_name, YType value_type, const char *name, const char *nick,
                       const char *blurb, T minimum, T maximum, T default_value,
                       YParamFlags flags) {
  auto *spec = new_spec<Spec>(type_name, value_type, name, nick, blurb, flags);
  spec->minimum = minimum;
  spec->maximum = maximum;
  spec->default_value = default_value;
  return &spec->parent_instance;
}

// An unchecked cast from the common part to the full record. It is right only once the kind name
// has shown which Spec was allocated; a wrong Spec would read fields past or across the real ones.
template <typename Spec>
const Spec *as(const YParamSpec *pspec) {
  return reinterpret_cast<const Spec *>(pspec);
}

// Both bounds are inclusive: with 0 to 10, the values 0 and 10 pass and 11 does not. For doubles a
// NaN fails both comparisons, so it is not valid in any range.
template <typename Spec, typename T>
bool in_range(const YParamSpec *pspec, T v) {
  return as<Spec>(pspec)->minimum <= v && v <= as<Spec>(pspec)->maximum;
}

// Gives the type name that new_spec was called with, such as "YParamInt". This string, not
// value_type, selects the record layout: an enum spec has its own enum type as value_type but is
// still of kind "YParamEnum".
const char *kind(const YParamSpec *pspec) { return y_type_name(Y_TYPE_FROM_INSTANCE(pspec)); }

bool is_kind(const YParamSpec *pspec, const char *name) { return strcmp(kind(pspec), name) == 0; }

}  // namespace

extern "C" {

YParamSpec *y_param_spec_boolean(const char *name, const char *nick, const char *blurb,
                                 yboolean default_value, YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  auto *spec =
      new_spec<YParamSpecBoolean>("YParamBoolean", Y_TYPE_BOOLEAN, name, nick, blurb, flags);
  // Folds any nonzero yboolean to 1, so a default passed as 2 is stored as TRUE.
  spec->default_value = default_value != FALSE;
  return &spec->parent_instance;
}

YParamSpec *y_param_spec_int(const char *name, const char *nick, const char *blurb, yint minimum,
                             yint maximum, yint default_value, YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  // A default outside the bounds is refused, and so is a reversed range: with minimum 10 and
  // maximum 0 no default can meet both conditions. Equal bounds are accepted when the default
  // equals them.
  y_return_val_if_fail(minimum <= default_value && default_value <= maximum, nullptr);
  return new_ranged<YParamSpecInt>("YParamInt", Y_TYPE_INT, name, nick, blurb, minimum, maximum,
                                   default_value, flags);
}

YParamSpec *y_param_spec_uint(const char *name, const char *nick, const char *blurb, yuint minimum,
                              yuint maximum, yuint default_value, YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  // The comparison is unsigned, so a negative number converted by the caller arrives as a large
  // value and is judged as such: -1 becomes the largest yuint.
  y_return_val_if_fail(minimum <= default_value && default_value <= maximum, nullptr);
  return new_ranged<YParamSpecUInt>("YParamUInt", Y_TYPE_UINT, name, nick, blurb, minimum, maximum,
                                    default_value, flags);
}

YParamSpec *y_param_spec_int64(const char *name, const char *nick, const char *blurb,
                               yint64 minimum, yint64 maximum, yint64 default_value,
                               YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  y_return_val_if_fail(minimum <= default_value && default_value <= maximum, nullptr);
  return new_ranged<YParamSpecInt64>("YParamInt64", Y_TYPE_INT64, name, nick, blurb, minimum,
                                     maximum, default_value, flags);
}

YParamSpec *y_param_spec_uint64(const char *name, const char *nick, const char *blurb,
                                yuint64 minimum, yuint64 maximum, yuint64 default_value,
                                YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  y_return_val_if_fail(minimum <= default_value && default_value <= maximum, nullptr);
  return new_ranged<YParamSpecUInt64>("YParamUInt64", Y_TYPE_UINT64, name, nick, blurb, minimum,
                                      maximum, default_value, flags);
}

YParamSpec *y_param_spec_double(const char *name, const char *nick, const char *blurb,
                                ydouble minimum, ydouble maximum, ydouble default_value,
                                YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  // A NaN given as minimum, maximum or default makes a comparison false, so the spec is refused.
  // Infinite bounds pass and leave that side open.
  y_return_val_if_fail(minimum <= default_value && default_value <= maximum, nullptr);
  return new_ranged<YParamSpecDouble>("YParamDouble", Y_TYPE_DOUBLE, name, nick, blurb, minimum,
                                      maximum, default_value, flags);
}

YParamSpec *y_param_spec_string(const char *name, const char *nick, const char *blurb,
                                const char *default_value, YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  auto *spec = new_spec<YParamSpecString>("YParamString", Y_TYPE_STRING, name, nick, blurb, flags);
  // The spec owns its own copy of the default, which y_param_spec_unref frees, so the caller's
  // string need not outlive this call.
  spec->default_value = y_strdup(default_value);
  return &spec->parent_instance;
}

// Describes a property holding one value of a registered enum. The spec's value_type is enum_type
// itself, so values are checked against that particular enum and not just against enums in
// general.
YParamSpec *y_param_spec_enum(const char *name, const char *nick, const char *blurb,
                              YType enum_type, yint default_value, YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  // Y_TYPE_ENUM itself is excluded: a concrete enum type is needed, since its class supplies the
  // table of permitted values.
  y_return_val_if_fail(Y_TYPE_IS_ENUM(enum_type) && enum_type != Y_TYPE_ENUM, nullptr);
  auto *enum_class = static_cast<YEnumClass *>(y_type_class_ref(enum_type));
  y_return_val_if_fail(y_enum_get_value(enum_class, default_value) != nullptr, nullptr);
  auto *spec = new_spec<YParamSpecEnum>("YParamEnum", enum_type, name, nick, blurb, flags);
  // The class pointer is kept because y_param_value_is_valid looks values up in it for as long as
  // the spec is in use.
  spec->enum_class = enum_class;
  spec->default_value = default_value;
  return &spec->parent_instance;
}

YParamSpec *y_param_spec_flags(const char *name, const char *nick, const char *blurb,
                               YType flags_type, yuint default_value, YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  y_return_val_if_fail(Y_TYPE_IS_FLAGS(flags_type) && flags_type != Y_TYPE_FLAGS, nullptr);
  auto *flags_class = static_cast<YFlagsClass *>(y_type_class_ref(flags_type));
  // No bit outside the mask may be set. With mask 0x7 a default of 0x5 leaves 0 and passes, while
  // 0x9 leaves 0x8 and is refused. A default of 0 passes with any mask.
  y_return_val_if_fail((default_value & ~flags_class->mask) == 0, nullptr);
  auto *spec = new_spec<YParamSpecFlags>("YParamFlags", flags_type, name, nick, blurb, flags);
  spec->flags_class = flags_class;
  spec->default_value = default_value;
  return &spec->parent_instance;
}

// Uses the plain YParamSpec record because an object property has no extra fields: its default is
// null, and its only constraint is value_type. Y_TYPE_OBJECT itself is allowed here, unlike the
// base types in the enum, flags and boxed constructors.
YParamSpec *y_param_spec_object(const char *name, const char *nick, const char *blurb,
                                YType object_type, YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  y_return_val_if_fail(y_type_is_a(object_type, Y_TYPE_OBJECT), nullptr);
  return new_spec<YParamSpec>("YParamObject", object_type, name, nick, blurb, flags);
}

YParamSpec *y_param_spec_boxed(const char *name, const char *nick, const char *blurb,
                               YType boxed_type, YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  y_return_val_if_fail(y_type_is_a(boxed_type, Y_TYPE_BOXED) && boxed_type != Y_TYPE_BOXED,
                       nullptr);
  return new_spec<YParamSpec>("YParamBoxed", boxed_type, name, nick, blurb, flags);
}

// Describes a property holding a variant of the given type. The type is required, but the default
// may be null; when there is one, it must already match the type.
YParamSpec *y_param_spec_variant(const char *name, const char *nick, const char *blurb,
                                 const YVariantType *type, YVariant *default_value,
                                 YParamFlags flags) {
  y_return_val_if_fail(is_valid_name(name), nullptr);
  y_return_val_if_fail(type != nullptr, nullptr);
  y_return_val_if_fail(default_value == nullptr || y_variant_is_of_type(default_value, type),
                       nullptr);
  auto *spec =
      new_spec<YParamSpecVariant>("YParamVariant", Y_TYPE_VARIANT, name, nick, blurb, flags);
  spec->type = y_variant_type_copy(type);
  // Takes over a floating default, or adds a reference to one that is already owned. Either way
  // the spec holds one reference, which y_param_spec_unref gives back.
  spec->default_value = default_value ? y_variant_ref_sink(default_value) : nullptr;
  return &spec->parent_instance;
}

// Adds a reference and returns the same pointer, so a call can be nested in an expression that
// stores it, as y_object_notify_by_pspec does. A count that has already reached zero is refused
// and not revived.
YParamSpec *y_param_spec_ref(YParamSpec *pspec) {
  y_return_val_if_fail(pspec != nullptr, nullptr);
  y_return_val_if_fail(y_ref_count_get(pspec->ref_count) > 0, nullptr);
  y_ref_count_inc(pspec->ref_count);
  return pspec;
}

// Drops one reference; the last one frees the record and the strings it owns. A new kind of spec
// that owns further memory needs its own branch here.
void y_param_spec_unref(YParamSpec *pspec) {
  y_return_if_fail(pspec != nullptr);
  y_return_if_fail(y_ref_count_get(pspec->ref_count) > 0);
  if (!y_ref_count_dec(pspec->ref_count)) return;
  // The kind-specific members go first, while the record that holds their pointers and names the
  // kind still exists.
  if (is_kind(pspec, "YParamString")) {
    y_free(reinterpret_cast<YParamSpecString *>(pspec)->default_value);
  } else if (is_kind(pspec, "YParamVariant")) {
    auto *spec = reinterpret_cast<YParamSpecVariant *>(pspec);
    y_variant_type_free(spec->type);
    if (spec->default_value) y_variant_unref(spec->default_value);
  }
  y_free(const_cast<char *>(pspec->name));
  y_free(pspec->nick_);
  y_free(pspec->blurb_);
  y_free(pspec);
}

const char *y_param_spec_get_name(YParamSpec *pspec) {
  y_return_val_if_fail(pspec != nullptr, nullptr);
  return pspec->name;
}

// Falls back to the canonical name when no nick was given. The blurb has no such fallback and may
// come back null. The strings returned by these getters belong to the spec and last only as long
// as it does.
const char *y_param_spec_get_nick(YParamSpec *pspec) {
  y_return_val_if_fail(pspec != nullptr, nullptr);
  return pspec->nick_ ? pspec->nick_ : pspec->name;
}

const char *y_param_spec_get_blurb(YParamSpec *pspec) {
  y_return_val_if_fail(pspec != nullptr, nullptr);
  return pspec->blurb_;
}

// Puts the spec's default into a value already initialised to a type that fits value_type. The old
// content is reset first, so kinds without a stored default end up with the reset value.
void y_param_value_set_default(YParamSpec *pspec, YValue *value) {
  y_return_if_fail(pspec != nullptr);
  y_return_if_fail(Y_VALUE_HOLDS(value, pspec->value_type));
  y_value_reset(value);
  // These names must match the strings the constructors pass to new_spec. A kind not listed here
  // gets no default beyond the reset.
  const char *k = kind(pspec);
  if (!strcmp(k, "YParamBoolean"))
    y_value_set_boolean(value, as<YParamSpecBoolean>(pspec)->default_value);
  else if (!strcmp(k, "YParamInt"))
    y_value_set_int(value, as<YParamSpecInt>(pspec)->default_value);
  else if (!strcmp(k, "YParamUInt"))
    y_value_set_uint(value, as<YParamSpecUInt>(pspec)->default_value);
  else if (!strcmp(k, "YParamInt64"))
    y_value_set_int64(value, as<YParamSpecInt64>(pspec)->default_value);
  else if (!strcmp(k, "YParamUInt64"))
    y_value_set_uint64(value, as<YParamSpecUInt64>(pspec)->default_value);
  else if (!strcmp(k, "YParamDouble"))
    y_value_set_double(value, as<YParamSpecDouble>(pspec)->default_value);
  else if (!strcmp(k, "YParamString"))
    y_value_set_string(value, as<YParamSpecString>(pspec)->default_value);
  else if (!strcmp(k, "YParamEnum"))
    y_value_set_enum(value, as<YParamSpecEnum>(pspec)->default_value);
  else if (!strcmp(k, "YParamFlags"))
    y_value_set_flags(value, as<YParamSpecFlags>(pspec)->default_value);
  else if (!strcmp(k, "YParamVariant"))
    y_value_set_variant(value, as<YParamSpecVariant>(pspec)->default_value);
  // Objects and boxed values default to NULL, which reset left.
}

// Tells whether a value could be stored in the property, without changing or clamping it. It
// returns FALSE silently for a bad value; y_object_set_property_now is where the critical report
// is made.
yboolean y_param_value_is_valid(YParamSpec *pspec, const YValue *value) {
  y_return_val_if_fail(pspec != nullptr, FALSE);
  if (!Y_VALUE_HOLDS(value, pspec->value_type)) return FALSE;
  const char *k = kind(pspec);
  if (!strcmp(k, "YParamInt")) return in_range<YParamSpecInt>(pspec, y_value_get_int(value));
  if (!strcmp(k, "YParamUInt")) return in_range<YParamSpecUInt>(pspec, y_value_get_uint(value));
  if (!strcmp(k, "YParamInt64")) return in_range<YParamSpecInt64>(pspec, y_value_get_int64(value));
  if (!strcmp(k, "YParamUInt64"))
    return in_range<YParamSpecUInt64>(pspec, y_value_get_uint64(value));
  if (!strcmp(k, "YParamDouble"))
    return in_range<YParamSpecDouble>(pspec, y_value_get_double(value));
  // Only numbers listed in the enum's class are valid. An enum with values 0, 1 and 4 accepts 4
  // but not 3.
  if (!strcmp(k, "YParamEnum"))
    return y_enum_get_value(as<YParamSpecEnum>(pspec)->enum_class, y_value_get_enum(value)) !=
           nullptr;
  if (!strcmp(k, "YParamFlags"))
    return (y_value_get_flags(value) & ~as<YParamSpecFlags>(pspec)->flags_class->mask) == 0;
  if (!strcmp(k, "YParamVariant")) {
    // A null variant is valid whatever the type, in line with the null default the constructor
    // permits.
    YVariant *v = y_value_get_variant(value);
    return !v || y_variant_is_of_type(v, as<YParamSpecVariant>(pspec)->type);
  }
  if (!strcmp(k, "YParamObject")) {
    ypointer object = y_value_get_object(value);
    // Checks the type of the actual instance, not the type the value was declared with: an
    // instance of a subclass of value_type passes, an instance of a parent class does not. Null is
    // valid.
    return !object || y_type_is_a(Y_TYPE_FROM_INSTANCE(object), pspec->value_type);
  }
  // Booleans, strings and boxed values have no constraint beyond the type test at the top.
  return TRUE;
}

}  // extern "C"
