// Enumeration and flags types: a class made from a static table of values,
// looked up by number, C name or nick.
#include <cstring>

#include "ylem/log.h"
#include "yobject/type-private.h"

namespace {

// Registration hands the caller's table to class set-up, which points the class at it and derives
// the entry count and either the smallest and largest value (enums) or the mask of all bits
// (flags). The lookups scan that many entries in table order and return the first match, or null.
// The table is not copied and results point into it, so it must outlive its users. It ends at the
// first entry with a null value_name.
void enum_class_init(ypointer klass, ypointer class_data) {
  auto *c = static_cast<YEnumClass *>(klass);
  c->values = static_cast<YEnumValue *>(class_data);
  for (YEnumValue *v = c->values; v->value_name; v++, c->n_values++) {
    // The count doubles as the first-entry test: for values 3 and 7 the minimum becomes 3, where
    // comparing with a zeroed field would leave 0. Nothing resets the count, so it must be zero on
    // entry.
    if (c->n_values == 0 || v->value < c->minimum) c->minimum = v->value;
    if (c->n_values == 0 || v->value > c->maximum) c->maximum = v->value;
  }
}

void flags_class_init(ypointer klass, ypointer class_data) {
  auto *c = static_cast<YFlagsClass *>(klass);
  c->values = static_cast<YFlagsValue *>(class_data);
  // Values 1, 2 and 4 give mask 7, provided mask starts at zero.
  for (YFlagsValue *v = c->values; v->value_name; v++, c->n_values++) c->mask |= v->value;
}

template <typename Value, typename Class>
Value *find_by(Class *klass, const char *text, const char *Value::*field) {
  if (!klass || !text) return nullptr;
  for (yuint i = 0; i < klass->n_values; i++)
    if (strcmp(klass->values[i].*field, text) == 0) return &klass->values[i];
  return nullptr;
}

}  // namespace

extern "C" {

YType y_enum_register_static(const char *name, const YEnumValue *const_static_values) {
  y_return_val_if_fail(name != nullptr && const_static_values != nullptr, 0);
  return y_type_register_static_with_data(Y_TYPE_ENUM, name, sizeof(YEnumClass), enum_class_init,
                                          const_cast<YEnumValue *>(const_static_values));
}

YType y_flags_register_static(const char *name, const YFlagsValue *const_static_values) {
  y_return_val_if_fail(name != nullptr && const_static_values != nullptr, 0);
  return y_type_register_static_with_data(Y_TYPE_FLAGS, name, sizeof(YFlagsClass), flags_class_init,
                                          const_cast<YFlagsValue *>(const_static_values));
}

YEnumValue *y_enum_get_value(YEnumClass *enum_class, yint value) {
  y_return_val_if_fail(enum_class != nullptr, nullptr);
  for (yuint i = 0; i < enum_class->n_values; i++)
    if (enum_class->values[i].value == value) return &enum_class->values[i];
  return nullptr;
}

YEnumValue *y_enum_get_value_by_name(YEnumClass *enum_class, const char *name) {
  y_return_val_if_fail(enum_class != nullptr && name != nullptr, nullptr);
  return find_by(enum_class, name, &YEnumValue::value_name);
}

YEnumValue *y_enum_get_value_by_nick(YEnumClass *enum_class, const char *nick) {
  y_return_val_if_fail(enum_class != nullptr && nick != nullptr, nullptr);
  return find_by(enum_class, nick, &YEnumValue::value_nick);
}

YFlagsValue *y_flags_get_first_value(YFlagsClass *flags_class, yuint value) {
  y_return_val_if_fail(flags_class != nullptr, nullptr);
  for (yuint i = 0; i < flags_class->n_values; i++) {
    yuint bits = flags_class->values[i].value;
    // A zero entry matches only zero. With entries 0, 1, 2, 3 in that order, value 3 yields entry
    // 1 and value 4 yields null, so a combined entry must precede its parts to be found.
    if (bits ? (value & bits) == bits : value == 0) return &flags_class->values[i];
  }
  return nullptr;
}

YFlagsValue *y_flags_get_value_by_name(YFlagsClass *flags_class, const char *name) {
  y_return_val_if_fail(flags_class != nullptr && name != nullptr, nullptr);
  return find_by(flags_class, name, &YFlagsValue::value_name);
}

YFlagsValue *y_flags_get_value_by_nick(YFlagsClass *flags_class, const char *nick) {
  y_return_val_if_fail(flags_class != nullptr && nick != nullptr, nullptr);
  return find_by(flags_class, nick, &YFlagsValue::value_nick);
}

}  // extern "C"
