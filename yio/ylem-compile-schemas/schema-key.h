// Keys of a schema: type, default, localisation, range, choices and aliases,
// the checks of the default against them, and the serialised tuple stored in
// the compiled file.
#pragma once

#include "schema-bytes.h"
#include "ylem/variant.h"

#include <ylem/yerror.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One record per key, kept compact: values are held as their serialised
// bytes (a decoded value is made only where one is compared), and the
// localised text only for localised keys; byte strings take 16 bytes each.
struct KeyState {
  std::unique_ptr<std::string> child_schema;  // only for entries made by <child>
  CompactBytes type;                          // type string
  char l10n = 0;                              // 0, 'm' (messages) or 't' (time)
  bool have_gettext_domain : 1 = false;
  bool has_default : 1 = false;
  bool has_range : 1 = false;
  bool is_enum : 1 = false;
  bool is_flags : 1 = false;
  bool has_choices : 1 = false;
  bool has_aliases : 1 = false;
  bool is_override : 1 = false;
  bool checked : 1 = false;
  bool has_l10n_context : 1 = false;
  // While <default> is open: its translation context, if any. Once read (for
  // a localised key): the stored text, "CONTEXT\004TEXT" or "TEXT".
  CompactBytes l10n_text;
  CompactBytes default_bytes;  // the default value's normal form
  CompactBytes range_bytes;    // the minimum's, then the maximum's
  InternedBytes strinfo;       // string list bytes; empty without enum, flags or choices

  const YVariantType *variant_type() const { return Y_VARIANT_TYPE(type.c_str()); }
};

using KeyStatePtr = std::unique_ptr<KeyState>;

// Fill a new (default-made) record in place: a schema's table holds its
// records themselves. `strinfo` may be null (then the list starts empty).
void key_state_init(KeyState &state, const char *type_string, const char *gettext_domain,
                    bool is_enum, bool is_flags, const std::string *strinfo);
void key_state_init_child(KeyState &state, const char *child_schema);
// `copy` becomes an override of `state`: its type, list and range.
void key_state_init_override(KeyState &copy, const KeyState &state, const char *gettext_domain);
// A record of its own, filled as key_state_init does.
KeyStatePtr key_state_new(const char *type_string, const char *gettext_domain, bool is_enum,
                          bool is_flags, const std::string *strinfo);

// Opens a <default> (or <override>) text; on success `*string` is a new empty
// buffer that collects the element's text.
bool key_state_start_default(KeyState &state, const char *l10n, const char *context,
                             std::optional<std::string> *string, YError **error);
// Takes the buffer out of `*string`, parses it with the key's type and checks it.
bool key_state_end_default(KeyState &state, std::optional<std::string> *string, YError **error);

bool key_state_set_range(KeyState &state, const char *min_str, const char *max_str, YError **error);

bool key_state_start_choices(KeyState &state, YError **error);
bool key_state_add_choice(KeyState &state, const char *choice, YError **error);
bool key_state_end_choices(KeyState &state, YError **error);

bool key_state_start_aliases(KeyState &state, YError **error);
bool key_state_add_alias(KeyState &state, const char *alias, const char *target, YError **error);
bool key_state_end_aliases(KeyState &state, YError **error);

bool key_state_check_range(KeyState &state, YError **error);
// Makes `value` (of the key's type) the default.
void key_state_set_default(KeyState &state, YVariant *value);
// The default, minimum and maximum as values (null when absent).
YVariantPtr key_state_default(const KeyState &state);
YVariantPtr key_state_minimum(const KeyState &state);
YVariantPtr key_state_maximum(const KeyState &state);
bool is_valid_choices(YVariant *value, std::string_view strinfo);
// True when `value` lies outside the key's range (false without a range).
bool key_state_out_of_range(const KeyState &state, YVariant *value);

// The serialised form as a value (a new full reference), built from the record.
YVariant *key_state_serialise(KeyState &state);
// The same value as its type and serialised bytes, made directly (keys
// only, not child entries; at most one of the two is called for a key).
void key_state_serialise_bytes(KeyState &state, std::string *type,
                               std::vector<std::uint8_t> *bytes);
