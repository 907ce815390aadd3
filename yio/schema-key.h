// Keys of a schema: type, default, localisation, range, choices and aliases,
// the checks of the default against them, and the serialised tuple stored in
// the compiled file.
#pragma once

#include "ylem/variant.h"

#include <ylem/yerror.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct KeyState {
  std::optional<std::string> child_schema;  // only for entries made by <child>
  std::string type;                         // type string
  bool have_gettext_domain = false;
  char l10n = 0;  // 0, 'm' (messages) or 't' (time)
  std::optional<std::string> l10n_context;
  std::optional<std::string> unparsed_default_value;
  YVariantPtr default_value;
  std::string strinfo;  // string list bytes; empty without enum, flags or choices
  bool is_enum = false;
  bool is_flags = false;
  YVariantPtr minimum;
  YVariantPtr maximum;
  bool has_choices = false;
  bool has_aliases = false;
  bool is_override = false;
  bool checked = false;
  YVariantPtr serialised;

  const YVariantType *variant_type() const { return Y_VARIANT_TYPE(type.c_str()); }
};

using KeyStatePtr = std::unique_ptr<KeyState>;

// `strinfo` may be null (then the list starts empty).
KeyStatePtr key_state_new(const char *type_string, const char *gettext_domain, bool is_enum,
                          bool is_flags, const std::string *strinfo);
KeyStatePtr key_state_new_child(const char *child_schema);
KeyStatePtr key_state_override(const KeyState &state, const char *gettext_domain);
void key_state_free(KeyState *state);

// Opens a <default> (or <override>) text; on success `*string` is a new empty
// buffer that collects the element's text.
bool key_state_start_default(KeyState &state, const char *l10n, const char *context,
                             std::optional<std::string> *string, YError **error);
// Takes the buffer out of `*string`, parses it with the key's type and checks it.
bool key_state_end_default(KeyState &state, std::optional<std::string> *string, YError **error);

bool key_state_set_range(KeyState &state, const char *min_str, const char *max_str,
                         YError **error);

bool key_state_start_choices(KeyState &state, YError **error);
bool key_state_add_choice(KeyState &state, const char *choice, YError **error);
bool key_state_end_choices(KeyState &state, YError **error);

bool key_state_start_aliases(KeyState &state, YError **error);
bool key_state_add_alias(KeyState &state, const char *alias, const char *target,
                         YError **error);
bool key_state_end_aliases(KeyState &state, YError **error);

bool key_state_check_range(KeyState &state, YError **error);
bool is_valid_choices(YVariant *value, const std::string &strinfo);
// True when `value` lies outside the key's range (false without a range).
bool key_state_out_of_range(const KeyState &state, YVariant *value);

// The serialised form (a new full reference); built once, then cached.
YVariant *key_state_serialise(KeyState &state);
// The same value as its type and serialised bytes, made directly (keys
// only, not child entries; at most one of the two is called for a key).
void key_state_serialise_bytes(KeyState &state, std::string *type, std::vector<std::uint8_t> *bytes);
