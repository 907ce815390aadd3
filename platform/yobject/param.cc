// Parameter specifications: named, typed descriptions of a value, counted
// like the other shared records.
#include <cstring>

#include "ylem/log.h"
#include "yobject/type.h"
#include "ylem/refcount.h"
#include "ylem/strfuncs.h"

namespace {

// Builds integer and string parameter specifications, shares them by reference count and hands out
// their texts. Both constructors check the name, let new_spec fill the common part and then add
// their own fields; the strings are copies that the last unref frees along with the spec. An
// accepted name starts with an ASCII letter and goes on with letters, digits, '-' or '_', so
// "line-width" passes while "2d" and the empty name do not.
bool is_canonical_name(const char *name) {
  if (!name || !((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
    return false;
  for (const char *p = name; *p; p++)
    if (!(y_ascii_isalnum(*p) || *p == '-' || *p == '_')) return false;
  return true;
}

// Spec must begin with its YParamSpec: callers get a pointer to that part, and y_param_spec_unref
// casts it back and frees it as the whole block.
template <typename Spec>
Spec *new_spec(const char *type_name, YType value_type, const char *name, const char *nick,
               const char *blurb, YParamFlags flags) {
  auto *spec = static_cast<Spec *>(y_malloc0(sizeof(Spec)));
  YParamSpec *p = &spec->parent_instance;
  p->y_type_instance.y_class =
      static_cast<YTypeClass *>(y_type_class_ref(y_type_from_name(type_name)));
  p->name = y_strdup(name);
  p->flags = flags;
  p->value_type = value_type;
  p->nick_ = y_strdup(nick);
  p->blurb_ = y_strdup(blurb);
  p->ref_count = 1;
  return spec;
}

}  // namespace

extern "C" {

YParamSpec *y_param_spec_int(const char *name, const char *nick, const char *blurb, yint minimum,
                             yint maximum, yint default_value, YParamFlags flags) {
  y_return_val_if_fail(is_canonical_name(name), nullptr);
  // Both bounds are inclusive; a range of 0 to 10 with default 11 yields null before anything is
  // allocated.
  y_return_val_if_fail(minimum <= default_value && default_value <= maximum, nullptr);
  auto *spec = new_spec<YParamSpecInt>("YParamInt", Y_TYPE_INT, name, nick, blurb, flags);
  spec->minimum = minimum;
  spec->maximum = maximum;
  spec->default_value = default_value;
  return &spec->parent_instance;
}

YParamSpec *y_param_spec_string(const char *name, const char *nick, const char *blurb,
                                const char *default_value, YParamFlags flags) {
  y_return_val_if_fail(is_canonical_name(name), nullptr);
  auto *spec = new_spec<YParamSpecString>("YParamString", Y_TYPE_STRING, name, nick, blurb, flags);
  spec->default_value = y_strdup(default_value);
  return &spec->parent_instance;
}

YParamSpec *y_param_spec_ref(YParamSpec *pspec) {
  y_return_val_if_fail(pspec != nullptr, nullptr);
  y_return_val_if_fail(y_ref_count_get(pspec->ref_count) > 0, nullptr);
  y_ref_count_inc(pspec->ref_count);
  return pspec;
}

void y_param_spec_unref(YParamSpec *pspec) {
  y_return_if_fail(pspec != nullptr);
  y_return_if_fail(y_ref_count_get(pspec->ref_count) > 0);
  if (!y_ref_count_dec(pspec->ref_count)) return;
  // The value type is what tells a string spec apart, the kind that has one more allocation to
  // free.
  if (pspec->value_type == Y_TYPE_STRING)
    y_free(reinterpret_cast<YParamSpecString *>(pspec)->default_value);
  y_free(const_cast<char *>(pspec->name));
  y_free(pspec->nick_);
  y_free(pspec->blurb_);
  y_free(pspec);
}

const char *y_param_spec_get_name(YParamSpec *pspec) {
  y_return_val_if_fail(pspec != nullptr, nullptr);
  return pspec->name;
}

const char *y_param_spec_get_nick(YParamSpec *pspec) {
  y_return_val_if_fail(pspec != nullptr, nullptr);
  // Without a nick the name stands in; either string belongs to the spec and ends with it.
  return pspec->nick_ ? pspec->nick_ : pspec->name;
}

const char *y_param_spec_get_blurb(YParamSpec *pspec) {
  y_return_val_if_fail(pspec != nullptr, nullptr);
  return pspec->blurb_;
}

}  // extern "C"
