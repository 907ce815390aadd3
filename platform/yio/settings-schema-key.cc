// One key of a compiled schema: type, default, range and choices read from
// its stored tuple, and the checks of values against them.
#include "yio/settings-schema-key.h"

#include <libintl.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ylem/error.h"
#include "ylem/log.h"
#include "ylem/refcount.h"
#include "ylem/strfuncs.h"
#include "ylem/variant-view.h"
#include "yio/settings-schema.h"
#include "yio/strinfo.h"

// Turns a compiled tuple into a key object that answers for its default value, its allowed range
// or choices, and whether a given value fits. A key is built in one of two ways: from a decoded
// variant, which fills the values at once, or from views into the stored bytes, which leaves the
// values to be decoded on first use. After construction the two kinds behave alike, provided that
// code calls decoded() before it touches default_value, minimum or maximum. The range check is the
// centre: the translated default and the alias fixup both pass their results through it. Keys are
// reference counted, and each holds a reference to its schema.
struct _YSettingsSchemaKey : YThreadSafeRefCounted<_YSettingsSchemaKey> {
  YSettingsSchema *schema = nullptr;
  std::string name;
  std::string type_text;               // most types are short: no allocation of their own
  // Points into type_text, so type_text has to be set first and must not change afterwards. A
  // short string lives inside the key object itself, so copying or moving a key would leave this
  // pointer aimed at the old one.
  const YVariantType *type = nullptr;  // over type_text
  std::vector<yuint32> strinfo;
  bool is_enum = false;
  bool is_flags = false;
  bool has_range = false;
  // A key read in place holds views into its compiled entry (the schema it
  // refers to keeps the file mapped) and decodes the values on first use:
  // a listing of thousands of keys prints most defaults from their bytes.
  std::optional<YVariantView> default_view, minimum_view, maximum_view;
  // Guards the step from views to values. For a key built from a decoded variant the views are
  // empty and the guarded step changes nothing.
  std::once_flag decoded_once;
  YVariantPtr default_value, minimum, maximum;  // through decoded()
  // 0 when the default is not translated, 'm' for a lookup under LC_MESSAGES, 't' for one under
  // LC_TIME.
  char l10n = 0;
  std::string l10n_text;  // with "CONTEXT\004" in front when a context was given
  // Empty when the schema holding the entry names no gettext domain; the stored default is then
  // returned even if l10n is set.
  std::optional<std::string> domain;

  ~_YSettingsSchemaKey() {
    // Gives back the reference taken by both constructors. That reference is what keeps the file
    // mapped under the views.
    if (schema) y_settings_schema_unref(schema);
  }
};

namespace {

YVariantPtr child(YVariant *value, ysize index) {
  return YVariantPtr::adopt(y_variant_get_child_value(value, index));
}

bool has_type(YVariant *value, const char *type_string) {
  return y_variant_type_equal(y_variant_get_type(value), Y_VARIANT_TYPE(type_string));
}

// Reads one tagged restriction; false when it is malformed.
bool read_restriction(YSettingsSchemaKey *key, YVariant *pair) {
  // A restriction is a pair of a tag byte and a payload whose type depends on the tag. Both are
  // checked before anything is stored, so a rejected restriction leaves the key as it was.
  if (y_variant_classify(pair) != Y_VARIANT_CLASS_TUPLE || y_variant_n_children(pair) != 2)
    return false;
  YVariantPtr tag_value = child(pair, 0), payload = child(pair, 1);
  if (!has_type(tag_value.get(), "y")) return false;
  char tag = static_cast<char>(y_variant_get_byte(tag_value.get()));
  std::string type_string = y_variant_type_peek_string(key->type);
  switch (tag) {
    case 'l': {
      if (!has_type(payload.get(), "(ys)")) return false;
      char category = static_cast<char>(y_variant_get_byte(child(payload.get(), 0).get()));
      if (category != 'm' && category != 't') return false;
      key->l10n = category;
      // The temporary child lives until the end of this statement, which is long enough for the
      // string to be copied out of it.
      key->l10n_text = y_variant_get_string(child(payload.get(), 1).get(), nullptr);
      return true;
    }
    case 'e':
    case 'f':
    // The three tags share one payload, the word list. 'c' leaves both flags false: its strings
    // are checked like those of an enum, but the nick and number lookups refuse the key.
    case 'c': {
      if (!has_type(payload.get(), "au")) return false;
      ysize n = 0;
      auto *words = static_cast<const yuint32 *>(
          y_variant_get_fixed_array(payload.get(), &n, sizeof(yuint32)));
      // The words belong to the payload, which goes away on return, so the key takes its own copy.
      key->strinfo.assign(words, words + n);
      key->is_enum = tag == 'e';
      key->is_flags = tag == 'f';
      return true;
    }
    case 'r': {
      // The bounds must have the key's own type: a key of type "i" needs a payload of type "(ii)".
      if (!has_type(payload.get(), ("(" + type_string + type_string + ")").c_str())) return false;
      // The range check orders values with y_variant_compare, so a range is accepted just for
      // basic types, not for containers.
      if (!y_variant_type_is_basic(key->type)) return false;
      key->minimum = child(payload.get(), 0);
      key->maximum = child(payload.get(), 1);
      key->has_range = true;
      return true;
    }
    default: return false;
  }
}

// The key's values, decoded from its views the first time they are needed.
YSettingsSchemaKey *decoded(YSettingsSchemaKey *key) {
  // Keys can be shared between threads. The first caller decodes while others wait, and later
  // calls pass straight through, so the values can then be read without a lock.
  std::call_once(key->decoded_once, [key] {
    auto value = [](const std::optional<YVariantView> &view) {
      return view ? YVariantPtr::adopt(y_variant_view_get_value(*view)) : YVariantPtr();
    };
    // The tests on the views matter: a key built from a decoded variant has values but no views,
    // and an unconditional assignment would replace those values with null.
    if (key->default_view) key->default_value = value(key->default_view);
    if (key->minimum_view) key->minimum = value(key->minimum_view);
    if (key->maximum_view) key->maximum = value(key->maximum_view);
  });
  return key;
}

// The next `n` members of `cursor`, which are to be its last.
bool read_members(YVariantViewMembers &cursor, std::optional<YVariantView> *out, std::size_t n) {
  for (std::size_t i = 0; i < n; i++)
    if (!(out[i] = cursor.next())) return false;
  // next() yields nothing both at the end and on damaged data, so failed() is asked as well to
  // tell the two apart.
  return !cursor.next() && !cursor.failed();
}

// The next member of `outer`, a tuple of exactly `n` members, read into
// `out` in one pass.
bool read_tuple(YVariantViewMembers &outer, std::optional<YVariantView> *out, std::size_t n) {
  std::optional<YVariantViewMembers> inner = outer.enter();
  // The order counts: the outer cursor leaves the tuple after the inner one has been read to its
  // end, and a failure at any step stops the chain.
  return inner && read_members(*inner, out, n) && outer.leave(*inner);
}

// read_restriction for an entry read in place: the next member of
// `members`. False where the entry is not in the plain form (the decoding
// path then reads and reports it).
bool read_restriction_view(YSettingsEntryView &entry, YVariantViewMembers &members) {
  std::optional<YVariantViewMembers> pair = members.enter();
  if (!pair || members.next_type()[0] != '(') return false;
  std::optional<std::uint8_t> tag;
  if (std::optional<YVariantView> tag_view = pair->next()) tag = y_variant_view_byte(*tag_view);
  if (!tag) return false;
  // Taken before the payload is read, while it is still the next member. Each case checks this
  // type first and then reads.
  std::string_view payload_type = pair->next_type();
  std::string_view type = entry.default_value.type;
  switch (*tag) {
    case 'l': {
      std::optional<YVariantView> parts[2];
      if (payload_type != "(ys)" || !read_tuple(*pair, parts, 2)) return false;
      std::optional<std::uint8_t> category = y_variant_view_byte(*parts[0]);
      std::optional<std::string_view> text = y_variant_view_string(*parts[1]);
      if (!category || (*category != 'm' && *category != 't') || !text) return false;
      entry.l10n = static_cast<char>(*category);
      entry.l10n_text = *text;
      break;
    }
    case 'e':
    case 'f':
    case 'c': {
      std::optional<YVariantView> payload;
      std::optional<YVariantViewFixedArray> words;
      if (payload_type != "au" || !(payload = pair->next()) ||
          !(words = y_variant_view_fixed_array(*payload)))
        return false;
      // Still a view into the stored bytes; the words are copied when a key is made from the
      // entry.
      entry.strinfo = *words;
      entry.strinfo_tag = static_cast<char>(*tag);
      break;
    }
    case 'r': {
      std::optional<YVariantView> bounds[2];
      // The size test comes first because type is a view into a longer type string and need not
      // end where the view does. For a key of type "i" the payload type is "(ii)": four
      // characters, with 'i' at positions 1 and 2.
      if (type.size() != 1 || !y_variant_type_is_basic(Y_VARIANT_TYPE(type.data())) ||
          payload_type.size() != 4 || payload_type[1] != type[0] || payload_type[2] != type[0] ||
          !read_tuple(*pair, bounds, 2))
        return false;
      entry.minimum = bounds[0];
      entry.maximum = bounds[1];
      break;
    }
    default: return false;
  }
  // The cases break instead of returning so that they all end here: the pair must have no third
  // member, and the outer cursor must move past it for the caller's loop to advance.
  return !pair->next() && !pair->failed() && members.leave(*pair);
}

// Counts 32-bit words, not strings or bytes, which is the unit the strinfo functions are given
// here.
yuint strinfo_length(const YSettingsSchemaKey *key) {
  return static_cast<yuint>(key->strinfo.size());
}

bool strings_valid(const YSettingsSchemaKey *key, YVariant *value) {
  YVariantClass cls = y_variant_classify(value);
  if (cls == Y_VARIANT_CLASS_STRING)
    return strinfo_is_string_valid(key->strinfo.data(), strinfo_length(key),
                                   y_variant_get_string(value, nullptr));
  // Arrays and maybes are searched element by element, to any depth. An empty array or an empty
  // maybe has nothing to reject and passes; values of other classes are not looked into.
  if (cls != Y_VARIANT_CLASS_ARRAY && cls != Y_VARIANT_CLASS_MAYBE) return true;
  for (ysize i = 0, n = y_variant_n_children(value); i < n; i++)
    if (!strings_valid(key, child(value, i).get())) return false;
  return true;
}

// `value` with each string that is an alias replaced by its target; null
// when some string is neither a value nor an alias.
YVariantPtr resolve_aliases(const YSettingsSchemaKey *key, YVariant *value) {
  YVariantClass cls = y_variant_classify(value);
  if (cls == Y_VARIANT_CLASS_STRING) {
    const char *text = y_variant_get_string(value, nullptr);
    // A string that is already a valid choice is kept as it is; the alias table is consulted only
    // after that test fails.
    if (strinfo_is_string_valid(key->strinfo.data(), strinfo_length(key), text))
      return YVariantPtr::adopt(y_variant_ref(value));
    const char *target = strinfo_string_from_alias(key->strinfo.data(), strinfo_length(key), text);
    return target ? YVariantPtr(y_variant_new_string(target)) : YVariantPtr();
  }
  if (cls != Y_VARIANT_CLASS_ARRAY && cls != Y_VARIANT_CLASS_MAYBE)
    return YVariantPtr::adopt(y_variant_ref(value));
  // Borrowed from the type of value, which the caller keeps alive. It is passed on explicitly
  // because an empty array or maybe has no child to take the type from.
  const YVariantType *element = y_variant_type_element(y_variant_get_type(value));
  std::vector<YVariantPtr> fixed;
  for (ysize i = 0, n = y_variant_n_children(value); i < n; i++) {
    YVariantPtr item = resolve_aliases(key, child(value, i).get());
    // One string that cannot be resolved fails the whole value; no partly fixed array is returned.
    if (!item) return {};
    fixed.push_back(std::move(item));
  }
  std::vector<YVariant *> raw;
  // raw only borrows the pointers; fixed holds the references until the new container has been
  // made.
  for (YVariantPtr &item : fixed) raw.push_back(item.get());
  if (cls == Y_VARIANT_CLASS_MAYBE)
    return YVariantPtr(y_variant_new_maybe(element, raw.empty() ? nullptr : raw[0]));
  return YVariantPtr(y_variant_new_array(element, raw.data(), raw.size()));
}

}  // namespace

YSettingsSchemaKey *y_settings_schema_key_new(YSettingsSchema *schema, const char *name,
                                              YVariant *compiled, const char *domain) {
  y_return_val_if_fail(schema != nullptr && name != nullptr && compiled != nullptr, nullptr);
  // The first member is the default, so a tuple without members cannot describe a key.
  if (y_variant_classify(compiled) != Y_VARIANT_CLASS_TUPLE || y_variant_n_children(compiled) < 1)
    return nullptr;
  auto *key = new YSettingsSchemaKey;
  key->schema = y_settings_schema_ref(schema);
  key->name = name;
  // The key's type is not stored separately: it is the type of the default. It has to be known
  // before the loop below, since an 'r' restriction is checked against it.
  key->default_value = child(compiled, 0);
  key->type_text = y_variant_type_view(y_variant_get_type(key->default_value.get()));
  key->type = Y_VARIANT_TYPE(key->type_text.c_str());
  if (domain) key->domain = domain;
  for (ysize i = 1, n = y_variant_n_children(compiled); i < n; i++) {
    // A damaged restriction costs only itself: it is reported and skipped, and the key keeps its
    // default and the other restrictions.
    if (!read_restriction(key, child(compiled, i).get())) {
      y_warning("ignoring a damaged restriction of key '%s' in schema '%s'", name,
                y_settings_schema_get_id(schema));
    }
  }
  return key;
}

bool y_settings_entry_read_in_place(std::string_view stored, YSettingsEntryView &entry) {
  std::optional<YVariantView> content = y_variant_view_unwrap(stored.data(), stored.size());
  if (!content || content->type[0] != '(') return false;
  YVariantViewMembers members(*content);
  std::optional<YVariantView> default_view = members.next();
  if (!default_view) return false;
  // Clears what an earlier read may have left in the caller's struct. When the result is false the
  // entry may be partly filled and must not be used.
  entry = YSettingsEntryView{};
  entry.default_value = *default_view;
  while (!members.next_type().empty())
    if (!read_restriction_view(entry, members)) return false;
  return !members.next() && !members.failed();
}

YSettingsSchemaKey *y_settings_schema_key_new_in_place(YSettingsSchema *schema, const char *name,
                                                       const YSettingsEntryView &entry,
                                                       const char *domain) {
  y_return_val_if_fail(schema != nullptr && name != nullptr, nullptr);
  auto *key = new YSettingsSchemaKey;
  key->schema = y_settings_schema_ref(schema);
  key->name = name;
  key->type_text = entry.default_value.type;
  key->type = Y_VARIANT_TYPE(key->type_text.c_str());
  // Just the view is stored. Making a key this way decodes no values, and the first call of
  // decoded() pays for it.
  key->default_view = entry.default_value;
  if (domain) key->domain = domain;
  key->l10n = entry.l10n;
  key->l10n_text = entry.l10n_text;
  if (entry.strinfo) {
    key->strinfo.resize(entry.strinfo->count);
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    // Copying bytes also puts no demand on the alignment of the stored words.
    if (entry.strinfo->count)
      std::memcpy(key->strinfo.data(), entry.strinfo->data, 4 * entry.strinfo->count);
    key->is_enum = entry.strinfo_tag == 'e';
    key->is_flags = entry.strinfo_tag == 'f';
  }
  // The 'r' case sets both bounds together, so the minimum stands for the pair. has_range is true
  // from here on although minimum and maximum are still null until decoded() runs.
  if (entry.minimum) {
    key->minimum_view = entry.minimum;
    key->maximum_view = entry.maximum;
    key->has_range = true;
  }
  return key;
}

YSettingsSchemaKey *y_settings_schema_key_ref(YSettingsSchemaKey *key) {
  y_return_val_if_fail(key != nullptr, nullptr);
  key->retain();
  return key;
}

void y_settings_schema_key_unref(YSettingsSchemaKey *key) {
  y_return_if_fail(key != nullptr);
  key->release();
}

const char *y_settings_schema_key_get_name(YSettingsSchemaKey *key) {
  y_return_val_if_fail(key != nullptr, nullptr);
  return key->name.c_str();
}

const YVariantType *y_settings_schema_key_get_value_type(YSettingsSchemaKey *key) {
  y_return_val_if_fail(key != nullptr, nullptr);
  // Borrowed from the key: the pointer is good for as long as the caller holds a reference to the
  // key.
  return key->type;
}

YVariant *y_settings_schema_key_get_default_value(YSettingsSchemaKey *key) {
  y_return_val_if_fail(key != nullptr, nullptr);
  // Starts from the stored default and replaces it only when a translation is found, parses as the
  // key's type and passes the range check. The lookup is repeated on each call, so the result
  // follows the current locale.
  YVariantPtr result = decoded(key)->default_value;
  if (key->l10n && key->domain) {
    int category = key->l10n == 't' ? LC_TIME : LC_MESSAGES;
    const char *text = key->l10n_text.c_str();
    const char *translated = dcgettext(key->domain->c_str(), text, category);
    // gettext hands back its argument when there is no translation.
    if (translated != text) {
      YErrorHolder error;
      YVariantPtr value(y_variant_parse(key->type, translated, nullptr, nullptr, error.out()));
      if (!value) {
        y_warning("failed to parse translated string '%s' for key '%s' in schema '%s': %s",
                  translated, key->name.c_str(), y_settings_schema_get_id(key->schema),
                  error->message);
      } else if (!y_settings_schema_key_range_check(key, value.get())) {
        y_warning("translated default '%s' of key '%s' in schema '%s' is outside its range",
                  translated, key->name.c_str(), y_settings_schema_get_id(key->schema));
      } else {
        result = std::move(value);
      }
    }
  }
  return result.release();
}

YVariant *y_settings_schema_key_get_range(YSettingsSchemaKey *key) {
  y_return_val_if_fail(key != nullptr, nullptr);
  const char *kind;
  YVariant *detail;
  // The result pairs a kind with a detail: the nicks for "enum" or "flags", the two bounds for
  // "range", an empty array for "type". A list of choices takes precedence over a range, and a 'c'
  // list is reported as "enum".
  if (!key->strinfo.empty()) {
    kind = key->is_flags ? "flags" : "enum";
    std::vector<std::string> nicks = strinfo_enumerate(key->strinfo.data(), strinfo_length(key));
    std::vector<const char *> strv;
    // A damaged list may hold bytes that no string value can carry.
    for (const std::string &nick : nicks)
      if (y_utf8_validate(nick)) strv.push_back(nick.c_str());
    detail = y_variant_new_strv(strv.data(), static_cast<yssize>(strv.size()));
  } else if (decoded(key)->has_range) {
    kind = "range";
    YVariant *bounds[] = {key->minimum.get(), key->maximum.get()};
    detail = y_variant_new_tuple(bounds, 2);
  } else {
    kind = "type";
    // The empty array carries just a type: a key of type "i" gives an empty value of type "ai".
    detail = y_variant_new_array(key->type, nullptr, 0);
  }
  YVariant *pair[] = {y_variant_new_string(kind), y_variant_new_variant(detail)};
  return y_variant_ref_sink(y_variant_new_tuple(pair, 2));
}

namespace {

// NaN compares equal to every number, so the comparisons alone let it pass
// any range: it lies outside every range with a finite bound.
bool nan_outside(YVariant *value, YVariant *minimum, YVariant *maximum) {
  // The type is tested first because the calls after it read doubles. With bounds 0 and infinity
  // NaN is outside; with two infinite bounds it is let through.
  return y_variant_is_of_type(value, Y_VARIANT_TYPE_DOUBLE) &&
         std::isnan(y_variant_get_double(value)) &&
         (std::isfinite(y_variant_get_double(minimum)) ||
          std::isfinite(y_variant_get_double(maximum)));
}

}  // namespace

yboolean y_settings_schema_key_range_check(YSettingsSchemaKey *key, YVariant *value) {
  y_return_val_if_fail(key != nullptr && value != nullptr, false);
  // Comes before the comparisons, which need both sides to be of the same type.
  if (!y_variant_is_of_type(value, key->type)) return false;
  // Both bounds are inclusive. With a range of 1 to 10, the values 1 and 10 pass, 0 fails the
  // first comparison and 11 the second.
  if (decoded(key)->has_range && (y_variant_compare(key->minimum.get(), value) > 0 ||
                                  y_variant_compare(value, key->maximum.get()) > 0 ||
                                  nan_outside(value, key->minimum.get(), key->maximum.get())))
    return false;
  if (!key->strinfo.empty() && !strings_valid(key, value)) return false;
  return true;
}

YVariant *y_settings_schema_key_range_fixup(YSettingsSchemaKey *key, YVariant *value) {
  y_return_val_if_fail(key != nullptr && value != nullptr, nullptr);
  // A value that already fits is returned itself with one more reference, so the caller owns a
  // reference on every successful path.
  if (y_settings_schema_key_range_check(key, value)) return y_variant_ref(value);
  // Aliases are the one thing that can be repaired: a number outside its range is refused, not
  // clamped to the nearest bound.
  if (key->strinfo.empty() || !y_variant_is_of_type(value, key->type)) return nullptr;
  YVariantPtr fixed = resolve_aliases(key, value);
  // The replaced value goes through the full check again, so an alias whose target is not itself a
  // valid choice is refused.
  if (!fixed || !y_settings_schema_key_range_check(key, fixed.get())) return nullptr;
  return fixed.release();
}

bool y_settings_schema_key_is_enum(YSettingsSchemaKey *key) {
  y_return_val_if_fail(key != nullptr, false);
  return key->is_enum;
}

bool y_settings_schema_key_is_flags(YSettingsSchemaKey *key) {
  y_return_val_if_fail(key != nullptr, false);
  return key->is_flags;
}

bool y_settings_schema_key_enum_value(YSettingsSchemaKey *key, const char *nick, yuint *value) {
  y_return_val_if_fail(key != nullptr && nick != nullptr && value != nullptr, false);
  // Keys with a 'c' list stop here: they have strings but are neither enum nor flags.
  if (!key->is_enum && !key->is_flags) return false;
  return strinfo_enum_from_string(key->strinfo.data(), strinfo_length(key), nick, value);
}

const char *y_settings_schema_key_enum_nick(YSettingsSchemaKey *key, yuint value) {
  y_return_val_if_fail(key != nullptr, nullptr);
  if (!key->is_enum && !key->is_flags) return nullptr;
  return strinfo_string_from_enum(key->strinfo.data(), strinfo_length(key), value);
}
