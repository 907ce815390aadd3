// Keys of a schema: defaults checked against type, range and choices, and
// the stored tuple of each key.
#include "schema-key.h"

#include "schema-errors.h"
#include "schema-value.h"
#include "yio/strinfo.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Fills key records step by step as the elements of a key are read, then turns a finished record
// into its stored tuple. Values are parsed once and kept as serialised bytes; the checks work on
// those bytes where they can and decode them otherwise. A default may come before or after the
// range or choices, so it is checked when it is read and again when a range is set or the choices
// end. The two serialising functions come last: one builds a value, the other writes bytes
// directly and empties part of the record.
struct RangeDefault {
  char type;
  const char *min;
  const char *max;
};

// Bounds are kept as text because key_state_set_range sends them through the same parser as bounds
// given in the source. A range with just max='10' on a 'y' key thus becomes 0 to 10.
constexpr RangeDefault kRangeDefaults[] = {
    {'y', "0", "255"},
    {'n', "-32768", "32767"},
    {'q', "0", "65535"},
    {'i', "-2147483648", "2147483647"},
    {'u', "0", "4294967295"},
    {'x', "-9223372036854775808", "9223372036854775807"},
    {'t', "0", "18446744073709551615"},
    {'d', "-inf", "inf"},
};

// Null means that the type takes no range, which key_state_set_range reports as an error.
const RangeDefault *range_default(char type) {
  for (const RangeDefault &r : kRangeDefaults)
    if (r.type == type) return &r;
  return nullptr;
}

const yuint32 *strinfo_data(std::string_view strinfo) {
  // The lookups read the list byte by byte, so the buffer's own alignment is fine.
  return reinterpret_cast<const yuint32 *>(strinfo.data());
}

// The lookups count 32-bit words, not bytes: a 12-byte list has length 3.
yuint strinfo_length(std::string_view strinfo) { return static_cast<yuint>(strinfo.size() / 4); }

// Text made of blanks alone gives an empty string, because the two ends stop where they meet.
std::string strip_ascii(const std::string &text) {
  ysize start = 0, end = text.size();
  while (start < end && y_ascii_isspace(text[start])) start++;
  while (end > start && y_ascii_isspace(text[end - 1])) end--;
  return text.substr(start, end - start);
}

// Declared ahead of its definition because reading a default and rechecking one both come earlier.
bool check_default(const KeyState &state, YError **error);

// The normal form of a value, the bytes a record keeps.
std::string value_bytes(YVariant *value) {
  return std::string(static_cast<const char *>(y_variant_get_data(value)),
                     y_variant_get_size(value));
}

// A value of `type` made from a copy of its serialised bytes.
YVariantPtr decoded(const CompactBytes &type, std::string_view bytes) {
  // At least one byte is requested, so an empty value has a block of its own too.
  void *copy = y_malloc(bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  // The value owns the copy and releases it through y_free, so it stays usable when the record's
  // bytes are replaced.
  return YVariantPtr(y_variant_new_from_data(Y_VARIANT_TYPE(type.c_str()), copy, bytes.size(), TRUE,
                                             y_free, copy));
}

// One serialised integer of type `type` (native byte order, as values hold
// them) as a 64-bit number, sign-extended for the signed types.
template <typename Signed, typename Unsigned>
std::uint64_t widened(bool is_signed, const void *bytes) {
  Unsigned u;
  // Copied rather than read through a cast pointer, since the bytes may sit at an unaligned
  // address, such as the second half of range_bytes.
  std::memcpy(&u, bytes, sizeof u);
  // The bytes FF FF become -1, with all 64 bits set, for type 'n', but 65535 for type 'q'.
  if (is_signed)
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<Signed>(u)));
  return u;
}

// The result is a bit pattern: for 'n', 'i' and 'x' the caller has to cast it back to a signed
// number before comparing.
std::uint64_t integer_bits(char type, const void *bytes, std::size_t size) {
  bool is_signed = type == 'n' || type == 'i' || type == 'x';
  switch (size) {
    case 1: return widened<std::int8_t, std::uint8_t>(is_signed, bytes);
    case 2: return widened<std::int16_t, std::uint16_t>(is_signed, bytes);
    case 4: return widened<std::int32_t, std::uint32_t>(is_signed, bytes);
    default: return widened<std::int64_t, std::uint64_t>(is_signed, bytes);
  }
}

// Whether an integer value lies outside the key's range, compared on the
// stored bytes; nothing for other types (left to the value comparison).
std::optional<bool> integer_outside(const KeyState &state, std::string_view value) {
  char type = state.type[0];
  // The length test matters beside the letter test: strchr also finds the terminating NUL, and a
  // longer type is not a plain integer.
  if (!std::strchr("ynqiuxt", type) || state.type.size() != 1) return std::nullopt;
  std::size_t size = state.range_bytes.size() / 2;
  // Without a range the half size is 0, so the sizes differ and the caller falls back to comparing
  // values.
  if (value.size() != size) return std::nullopt;
  const char *range = state.range_bytes.data();
  std::uint64_t v = integer_bits(type, value.data(), size);
  std::uint64_t lo = integer_bits(type, range, size), hi = integer_bits(type, range + size, size);
  // Signed types need a signed comparison. In a range of -10 to 10, the value -5 widens to a huge
  // unsigned number and would seem to lie above 10. Type 't' needs the unsigned one, as its
  // largest value would read as -1.
  if (type == 'n' || type == 'i' || type == 'x')
    return static_cast<std::int64_t>(v) < static_cast<std::int64_t>(lo) ||
           static_cast<std::int64_t>(v) > static_cast<std::int64_t>(hi);
  return v < lo || v > hi;
}

// Wraps a payload as a pair of tag byte and content, the shape of the optional members that follow
// the default in a key's tuple.
YVariant *tagged(char tag, YVariant *payload) {
  YVariant *members[] = {y_variant_new_byte(static_cast<yuint8>(tag)), payload};
  return y_variant_new_tuple(members, 2);
}

// The list as "au": element k is bytes 4k..4k+3 read little-endian, so the
// array's little-endian image is the list itself.
YVariant *strinfo_array(std::string_view strinfo) {
  const ysize n = strinfo.size() / 4;
  if constexpr (std::endian::native == std::endian::little)
    return y_variant_new_fixed_array(Y_VARIANT_TYPE_UINT32, strinfo.data(), n, sizeof(yuint32));
  // On a big-endian machine the words are put together by hand: the bytes 01 02 00 00 give 1 + 2 *
  // 256 = 513.
  std::vector<yuint32> words(n);
  const auto *b = reinterpret_cast<const unsigned char *>(strinfo.data());
  for (ysize k = 0; k < n; k++)
    words[k] = static_cast<yuint32>(b[4 * k]) | static_cast<yuint32>(b[4 * k + 1]) << 8 |
               static_cast<yuint32>(b[4 * k + 2]) << 16 | static_cast<yuint32>(b[4 * k + 3]) << 24;
  return y_variant_new_fixed_array(Y_VARIANT_TYPE_UINT32, words.data(), n, sizeof(yuint32));
}

}  // namespace

void key_state_init(KeyState &state, const char *type_string, const char *gettext_domain,
                    bool is_enum, bool is_flags, const std::string *strinfo) {
  state.type = type_string;
  // Just the presence of a domain is kept; key_state_start_default needs it to accept or refuse
  // l10n.
  state.have_gettext_domain = gettext_domain != nullptr;
  state.is_enum = is_enum;
  state.is_flags = is_flags;
  // For a key of an enumerated or flags type this list is what defaults are checked against; while
  // it is empty, check_default applies no list check.
  if (strinfo) state.strinfo = *strinfo;
}

KeyStatePtr key_state_new(const char *type_string, const char *gettext_domain, bool is_enum,
                          bool is_flags, const std::string *strinfo) {
  auto state = std::make_unique<KeyState>();
  key_state_init(*state, type_string, gettext_domain, is_enum, is_flags, strinfo);
  return state;
}

// Such a record has no type or default. key_state_serialise looks for the child first, and
// key_state_serialise_bytes refuses it.
void key_state_init_child(KeyState &state, const char *child_schema) {
  state.child_schema = std::make_unique<std::string>(child_schema);
}

// The default, the localisation and the marks for choices and aliases are not copied, so the
// override has no default until one is read or set. The copied list and range then bind the new
// default just as they bound the old one.
void key_state_init_override(KeyState &copy, const KeyState &state, const char *gettext_domain) {
  copy.type = state.type;
  copy.have_gettext_domain = gettext_domain != nullptr;
  copy.strinfo = state.strinfo;
  copy.is_enum = state.is_enum;
  copy.is_flags = state.is_flags;
  copy.has_range = state.has_range;
  copy.range_bytes = state.range_bytes;
  copy.is_override = true;
}

bool key_state_start_default(KeyState &state, const char *l10n, const char *context,
                             std::optional<std::string> *string, YError **error) {
  if (l10n) {
    if (std::strcmp(l10n, "messages") == 0) {
      state.l10n = 'm';
    } else if (std::strcmp(l10n, "time") == 0) {
      state.l10n = 't';
    } else {
      schema_error(error, "unsupported l10n category: %s", l10n);
      return false;
    }
    // A translation can't be looked up without a domain, so l10n is refused for such a key.
    if (!state.have_gettext_domain) {
      schema_error(error, "l10n requested, but no gettext domain given");
      return false;
    }
    // The context is parked in l10n_text until key_state_end_default joins it with the element's
    // text.
    state.has_l10n_context = context != nullptr;
    state.l10n_text = context ? context : "";
  } else if (context) {
    schema_error(error, "translation context given for  value without l10n enabled");
    return false;
  }
  // The buffer is opened last, so a refused element leaves it unopened by this call.
  string->emplace();
  return true;
}

bool key_state_end_default(KeyState &state, std::optional<std::string> *string, YError **error) {
  // The buffer must be open here, as a successful key_state_start_default leaves it. It is closed
  // before parsing, so a parse error doesn't leave it collecting text.
  std::string text = std::move(**string);
  string->reset();
  std::string bytes;
  bool parsed = schema_value_parse_bytes(state.type.c_str(), text.c_str(), &bytes, error);
  state.default_bytes = bytes;
  if (!parsed) {
    // With the mark cleared, a later range or choices check skips this default instead of judging
    // bytes that failed to parse.
    state.has_default = false;
    return false;
  }
  if (state.l10n) {
    // A localised key keeps the source text, not the parsed value: the quotes of a string stay,
    // and blanks around it go.
    std::string stripped = strip_ascii(text);
    // After an earlier <default> the text holds "CONTEXT\004TEXT": only its
    // context is kept (a context never holds 0x04, which markup cannot carry).
    if (state.has_l10n_context) {
      // With the context "menu" and the text 'Open', the result is "menu", byte 4, then 'Open'
      // with its quotes. The new string is complete before it replaces the bytes that this view
      // points into.
      std::string_view held = state.l10n_text;
      state.l10n_text = std::string(held.substr(0, held.find('\004'))) + '\004' + stripped;
    } else {
      state.l10n_text = stripped;
    }
  }
  state.has_default = true;
  // Covers a range or list that is already known; those that come later check the default
  // themselves.
  return check_default(state, error);
}

// Nothing is checked here: a caller that needs the value held against the range or list must call
// key_state_check_range afterwards.
void key_state_set_default(KeyState &state, YVariant *value) {
  state.default_bytes = value_bytes(value);
  state.has_default = true;
}

YVariantPtr key_state_default(const KeyState &state) {
  if (!state.has_default) return {};
  return decoded(state.type, state.default_bytes);
}

// The bounds have equal size, so half the length is the split: for type 'q' bytes 0 and 1 are the
// minimum, bytes 2 and 3 the maximum.
YVariantPtr key_state_minimum(const KeyState &state) {
  if (!state.has_range) return {};
  return decoded(state.type,
                 std::string_view(state.range_bytes).substr(0, state.range_bytes.size() / 2));
}

YVariantPtr key_state_maximum(const KeyState &state) {
  if (!state.has_range) return {};
  return decoded(state.type,
                 std::string_view(state.range_bytes).substr(state.range_bytes.size() / 2));
}

bool key_state_set_range(KeyState &state, const char *min_str, const char *max_str,
                         YError **error) {
  if (state.has_range) {
    schema_error(error, "<range/> already specified for this key");
    return false;
  }
  const RangeDefault *defaults = range_default(state.type[0]);
  if (!defaults) {
    schema_error(error, "<range> not allowed for keys of type '%s'", state.type.c_str());
    return false;
  }
  std::string minimum, maximum;
  // A missing bound is replaced by the limit of the type. The first bound that fails to parse ends
  // the call with the parser's error, before the record is changed.
  if (!schema_value_parse_bytes(state.type.c_str(), min_str ? min_str : defaults->min, &minimum,
                                error) ||
      !schema_value_parse_bytes(state.type.c_str(), max_str ? max_str : defaults->max, &maximum,
                                error))
    return false;
  // Both are numbers of one type: the halves of the bytes are the bounds.
  state.range_bytes = minimum + maximum;
  // The mark and the bytes must be in place before the test below, which reads both bounds back
  // from the record.
  state.has_range = true;
  // The minimum lies outside its own range only when it is above the maximum.
  std::optional<bool> minimum_outside = integer_outside(state, minimum);
  // Integers are settled on their bytes: for 10 to 5, the minimum 10 lies above 5 and the range is
  // inverted. Type 'd' has no answer there and is compared as decoded values.
  bool inverted = minimum_outside ? *minimum_outside
                                  : y_variant_compare(key_state_minimum(state).get(),
                                                      key_state_maximum(state).get()) > 0;
  if (inverted) {
    schema_error(error, "<range> specified minimum is greater than maxmimum");
    return false;
  }
  // A default read before the range has not been held against it yet.
  return key_state_check_range(state, error);
}

bool key_state_start_choices(KeyState &state, YError **error) {
  if (state.is_enum) {
    schema_error(error,
                 "<choices> cannot be specified for keys tagged as having an enumerated type");
    return false;
  }
  if (state.has_choices) {
    schema_error(error, "<choices> already specified for this key");
    return false;
  }
  // Array and maybe layers are peeled off until the innermost element type is left, so "s", "as"
  // and "mas" qualify, while "ai" ends at "i" and is refused.
  const YVariantType *type = state.variant_type();
  while (y_variant_type_is_maybe(type) || y_variant_type_is_array(type))
    type = y_variant_type_element(type);
  if (!y_variant_type_equal(type, Y_VARIANT_TYPE_STRING)) {
    schema_error(error, "<choices> not allowed for keys of type '%s'", state.type.c_str());
    return false;
  }
  return true;
}

bool key_state_add_choice(KeyState &state, const char *choice, YError **error) {
  if (std::strlen(choice) > STRINFO_MAX_STRING_LENGTH) {
    schema_error(error, "<choice value='%s'/> is too long: at most 65 bytes are allowed", choice);
    return false;
  }
  if (strinfo_builder_contains(state.strinfo.str(), choice)) {
    schema_error(error, "<choice value='%s'/> already given", choice);
    return false;
  }
  std::string strinfo = state.strinfo.str();
  // Choices carry no number of their own, so the word stored with each is 0.
  strinfo_builder_append_item(strinfo, choice, 0);
  state.strinfo = strinfo;
  // Set by the first choice rather than by the opening element, which lets key_state_end_choices
  // detect an element without choices.
  state.has_choices = true;
  return true;
}

bool key_state_end_choices(KeyState &state, YError **error) {
  if (!state.has_choices) {
    schema_error(error, "<choices> must contain at least one <choice>");
    return false;
  }
  // Despite its name this call also tests the string list, so a default read before the choices is
  // checked here.
  return key_state_check_range(state, error);
}

bool key_state_start_aliases(KeyState &state, YError **error) {
  if (state.has_aliases) {
    schema_error(error, "<aliases> already specified for this key");
    return false;
  }
  // An alias needs a list to point into, so for a plain string key the choices have to come before
  // the aliases.
  if (!state.is_enum && !state.is_flags && !state.has_choices) {
    schema_error(error,
                 "<aliases> can only be specified for keys with enumerated or flags types or "
                 "after <choices>");
    return false;
  }
  return true;
}

bool key_state_add_alias(KeyState &state, const char *alias, const char *target, YError **error) {
  if (std::strlen(alias) > STRINFO_MAX_STRING_LENGTH) {
    schema_error(error, "<alias value='%s'/> is too long: at most 65 bytes are allowed", alias);
    return false;
  }
  // The list holds members and aliases together. This search looks for a member and the next for
  // an alias, so that the two kinds of clash get different messages; -1 means not found.
  if (strinfo_find_string(strinfo_data(state.strinfo), strinfo_length(state.strinfo), alias,
                          false) != -1) {
    if (state.is_enum)
      schema_error(error,
                   "<alias value='%s'/> given when '%s' is already a member of the enumerated type",
                   alias, alias);
    else
      schema_error(error, "<alias value='%s'/> given when <choice value='%s'/> was already given",
                   alias, alias);
    return false;
  }
  if (strinfo_find_string(strinfo_data(state.strinfo), strinfo_length(state.strinfo), alias,
                          true) != -1) {
    schema_error(error, "<alias value='%s'/> already specified", alias);
    return false;
  }
  std::string strinfo = state.strinfo.str();
  // The append fails when the target is not in the list, so a target has to be added before its
  // alias.
  bool appended = strinfo_builder_append_alias(strinfo, alias, target);
  state.strinfo = strinfo;
  if (!appended) {
    schema_error(error, "alias target '%s' is not in %s", target,
                 state.is_enum ? "enumerated type" : "<choices>");
    return false;
  }
  state.has_aliases = true;
  return true;
}

bool key_state_end_aliases(KeyState &state, YError **error) {
  if (!state.has_aliases) {
    schema_error(error, "<aliases> must contain at least one <alias>");
    return false;
  }
  return true;
}

bool key_state_out_of_range(const KeyState &state, YVariant *value) {
  if (!state.has_range) return false;
  std::optional<bool> outside =
      integer_outside(state, std::string_view(static_cast<const char *>(y_variant_get_data(value)),
                                              y_variant_get_size(value)));
  // A definite answer for an integer ends here, without decoding the bounds.
  if (outside) return *outside;
  // Doubles get this far. With a minimum of 0 and no maximum given, NaN passes both comparisons
  // but is still outside, because 0 is finite.
  YVariantPtr minimum = key_state_minimum(state), maximum = key_state_maximum(state);
  if (y_variant_compare(value, minimum.get()) < 0 || y_variant_compare(value, maximum.get()) > 0)
    return true;
  // NaN compares equal to every number: it lies outside every range with a
  // finite bound.
  return state.type == "d" && std::isnan(y_variant_get_double(value)) &&
         (std::isfinite(y_variant_get_double(minimum.get())) ||
          std::isfinite(y_variant_get_double(maximum.get())));
}

bool key_state_check_range(KeyState &state, YError **error) {
  // A key without a default passes; its check then happens when the default is read.
  if (!state.has_default) return true;
  return check_default(state, error);
}

namespace {

// Whether the stored default lies outside the range: on the bytes for
// integers, else on the decoded values.
bool default_out_of_range(const KeyState &state) {
  // The common integer case is decided without making a value; other types are decoded for the
  // comparison.
  std::optional<bool> outside = integer_outside(state, state.default_bytes);
  if (outside) return *outside;
  return key_state_out_of_range(state, key_state_default(state).get());
}

// Whether the stored default is in the string list: a plain string is read
// from its bytes (length, text, NUL), other types are decoded.
bool default_in_choices(const KeyState &state) {
  std::string_view bytes = state.default_bytes;
  // Five bytes are the least a string takes: four for the length and one for the NUL. For "hi" the
  // size is 7 and the stored length 2, which matches 7 - 5, so the text can be used in place from
  // byte 4.
  if (state.type == "s" && bytes.size() >= 5) {
    std::uint32_t length;
    std::memcpy(&length, bytes.data(), sizeof length);
    if (length == bytes.size() - 5)
      return strinfo_is_string_valid(strinfo_data(state.strinfo), strinfo_length(state.strinfo),
                                     bytes.data() + 4);
  }
  return is_valid_choices(key_state_default(state).get(), state.strinfo);
}

// Checks the key's default against its range or string list.
bool check_default(const KeyState &state, YError **error) {
  const char *tag = state.is_override ? "override" : "default";
  // A range takes precedence over the list, and a key with neither accepts whatever its type can
  // hold.
  if (state.has_range) {
    if (default_out_of_range(state)) {
      schema_error(error, "<%s> is not contained in the specified range", tag);
      return false;
    }
  } else if (!state.strinfo.empty()) {
    if (!default_in_choices(state)) {
      if (state.is_enum)
        schema_error(error, "<%s> is not a valid member of the specified enumerated type", tag);
      else if (state.is_flags)
        schema_error(error, "<%s> contains string not in the specified flags type", tag);
      else
        schema_error(error, "<%s> contains string not in <choices>", tag);
      return false;
    }
  }
  return true;
}

}  // namespace

// Containers are searched down to their strings, and one bad string fails the whole value. With
// the choice "a" alone, ['a', 'a'] passes and ['a', 'b'] fails.
bool is_valid_choices(YVariant *value, std::string_view strinfo) {
  switch (y_variant_classify(value)) {
    case Y_VARIANT_CLASS_MAYBE:
    case Y_VARIANT_CLASS_ARRAY: {
      YVariantIter iter;
      y_variant_iter_init(&iter, value);
      while (YVariant *child = y_variant_iter_next_value(&iter)) {
        // Holds the child's reference for one pass, so it is dropped on the early return as well.
        YVariantPtr owned = YVariantPtr::adopt(child);
        if (!is_valid_choices(child, strinfo)) return false;
      }
      // An empty array or an absent maybe has no string to object to and is valid.
      return true;
    }
    case Y_VARIANT_CLASS_STRING:
      return strinfo_is_string_valid(strinfo_data(strinfo), strinfo_length(strinfo),
                                     y_variant_get_string(value, nullptr));
    default: return false;
  }
}

YVariant *key_state_serialise(KeyState &state) {
  if (state.child_schema)
    return y_variant_ref_sink(y_variant_new_string(state.child_schema->c_str()));
  // The tuple sinks the new (floating) members and adds a reference to the others.
  YVariantPtr value = key_state_default(state);
  // Both bounds stay held by these locals until the tuple at the end has been built.
  YVariantPtr minimum = key_state_minimum(state);
  YVariantPtr maximum = key_state_maximum(state);
  // Room for the default and the three optional members: localisation, list and range.
  YVariant *members[4];
  ysize n = 0;
  members[n++] = value.get();
  if (state.l10n) {
    YVariant *pair[] = {y_variant_new_byte(static_cast<yuint8>(state.l10n)),
                        y_variant_new_string(state.l10n_text.c_str())};
    members[n++] = tagged('l', y_variant_new_tuple(pair, 2));
  }
  if (!state.strinfo.empty()) {
    // Flags are tested first, then enums; a list with neither mark came from choices.
    char tag = state.is_flags ? 'f' : state.is_enum ? 'e' : 'c';
    members[n++] = tagged(tag, strinfo_array(state.strinfo));
  }
  if (state.has_range) {
    YVariant *bounds[] = {minimum.get(), maximum.get()};
    members[n++] = tagged('r', y_variant_new_tuple(bounds, 2));
  }
  state.checked = true;
  return y_variant_ref_sink(y_variant_new_tuple(members, n));
}

namespace {

void pad_to(std::vector<std::uint8_t> &out, std::size_t alignment) {
  // Rounds the size up with zero bytes: 9 at alignment 8 gives 16, while 8 stays 8. The mask works
  // just for powers of two.
  out.resize((out.size() + alignment - 1) & ~(alignment - 1), 0);
}

void append_u32(std::vector<std::uint8_t> &out, yuint32 v) {
  pad_to(out, 4);
  // Written lowest byte first whatever the machine: 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; i++) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Serialised bytes at the next multiple of `alignment`.
void append_bytes(std::vector<std::uint8_t> &out, std::string_view bytes, std::size_t alignment) {
  pad_to(out, alignment);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

// The tuple of key_state_serialise laid out by the rules of the serialised
// form: members of a tuple 8-aligned, strings and arrays as a 32-bit length
// then their bytes; numbers aligned to their size.
void key_state_serialise_bytes(KeyState &state, std::string *type,
                               std::vector<std::uint8_t> *bytes) {
  // On a child entry or a key without a default the call returns with both outputs untouched.
  y_return_if_fail(!state.child_schema && state.has_default);
  std::vector<std::uint8_t> &out = *bytes;
  out.clear();
  type->assign(1, '(').append(state.type.view());
  append_bytes(out, state.default_bytes, 1);  // at the tuple's start
  if (state.l10n) {
    std::string_view text = state.l10n_text;
    *type += "(y(ys))";
    // With a 7-byte default, 'l' lands at byte 8, the category letter at 16, the length at 20 and
    // the text at 24.
    pad_to(out, 8);
    out.push_back('l');
    pad_to(out, 8);
    out.push_back(static_cast<std::uint8_t>(state.l10n));
    // The length leaves out the closing NUL, which is still written after the text.
    append_u32(out, static_cast<yuint32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
  if (!state.strinfo.empty()) {
    *type += "(yau)";
    pad_to(out, 8);
    out.push_back(state.is_flags ? 'f' : state.is_enum ? 'e' : 'c');
    // The list's bytes are the little-endian image of its words.
    append_u32(out, static_cast<yuint32>(state.strinfo.size()));
    // The length in front counts bytes, not words: a list of three words is announced as 12.
    out.insert(out.end(), state.strinfo.begin(), state.strinfo.end());
  }
  if (state.has_range) {
    // Ranges are only allowed for number types, whose size is their alignment.
    *type += "(y(" + state.type.str() + state.type.str() + "))";
    // An 'i' key with default 5 and range 0 to 10 has its default at bytes 0 to 3, 'r' at 8, the
    // minimum at 16 and the maximum at 20. That makes 24 bytes of type "(i(y(ii)))".
    pad_to(out, 8);
    out.push_back('r');
    pad_to(out, 8);
    std::size_t half = state.range_bytes.size() / 2;
    append_bytes(out, std::string_view(state.range_bytes).substr(0, half), half);
    append_bytes(out, std::string_view(state.range_bytes).substr(half), half);
  }
  *type += ")";
  // The text and list are now in the output and are dropped from the record, so a second call
  // would leave the list out. The l10n letter stays, because the table writer reads it after this
  // call to decide on the gettext domain entry.
  state.l10n_text.clear();
  state.strinfo.clear();
  state.checked = true;
}
