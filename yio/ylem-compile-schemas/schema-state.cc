// Schemas under construction: keys, children and overrides, with extends
// and list-of.
#include "schema-state.h"

#include "schema-errors.h"
#include "ylem/i18n.h"
#include "ylem/markup.h"
#include "ylem/strfuncs.h"
#include "ylem/variant-type.h"

#include <cstring>

// When set, is_valid_keyname refuses only empty names. Names may then contain a slash, so a key
// lookup can meet a child entry.
bool allow_any_name = false;

namespace {

const char *c_str_or_null(const std::optional<std::string> &s) { return s ? s->c_str() : nullptr; }

}  // namespace

// Accepts names such as "a" and "a-b1". "a--b" is refused inside the loop at the first hyphen, and
// "a-" after it by the check of the last character.
bool is_valid_keyname(const char *key, YError **error) {
  if (key[0] == '\0') {
    schema_error(error, _("empty names are not permitted"));
    return false;
  }
  if (allow_any_name) return true;
  if (!y_ascii_islower(key[0])) {
    schema_error(error, _("invalid name '%s': names must begin with a lowercase letter"), key);
    return false;
  }
  ysize i = 1;
  for (; key[i]; i++) {
    char c = key[i];
    if (!y_ascii_islower(c) && !y_ascii_isdigit(c) && c != '-') {
      schema_error(error,
                   _("invalid name '%s': invalid character '%c'; only lowercase letters, numbers "
                     "and hyphen ('-') are permitted."),
                   key, c);
      return false;
    }
    // Looking one character ahead stays within the string: at the last character it reads the
    // terminating zero, which is not a hyphen.
    if (c == '-' && key[i + 1] == '-') {
      schema_error(error, _("invalid name '%s': two successive hyphens ('--') are not permitted."),
                   key);
      return false;
    }
  }
  if (key[i - 1] == '-') {
    schema_error(error, _("invalid name '%s': the last character may not be a hyphen ('-')."), key);
    return false;
  }
  // After the loop i is the length of the name, so 1024 characters pass and 1025 do not.
  if (i > 1024) {
    schema_error(error, _("invalid name '%s': maximum length is 1024"), key);
    return false;
  }
  return true;
}

// The strings are copied, so the caller's attribute values may go away afterwards. The extends
// pointer is not owned: the parent has to outlive this schema. A null argument leaves the member
// unset, which is different from an empty string.
SchemaStatePtr schema_state_new(const char *path, const char *gettext_domain, SchemaState *extends,
                                const char *extends_name, const char *list_of) {
  auto state = std::make_unique<SchemaState>();
  state->extends = extends;
  if (path) state->path = path;
  if (gettext_domain) state->gettext_domain = gettext_domain;
  if (extends_name) state->extends_name = extends_name;
  if (list_of) state->list_of = list_of;
  return state;
}

KeyState *schema_state_add_key(SchemaState &state, const EnumState *named_type, const char *name,
                               const char *type_string, const char *enum_type,
                               const char *flags_type, YError **error) {
  if (state.list_of) {
    schema_error(error, _("cannot add keys to a 'list-of' schema"));
    return nullptr;
  }
  if (!is_valid_keyname(name, error)) return nullptr;
  // Measured once: every comparison in the tree walks would measure it again.
  const std::string_view key_name(name);
  // The position serves twice: it shows whether the name is taken, and it is the hint for the
  // insertion below. Nothing may be added to or removed from the map in between.
  auto place = state.keys.lower_bound(key_name);
  if (place != state.keys.end() && place->first == key_name) {
    schema_error(error, _("<key name='%s'> already specified"), name);
    return nullptr;
  }
  const SchemaState *child = &state;
  // The child pointer trails s by one step, so its extends_name is the id of the schema s points
  // to. If c extends b, b extends a and the key is found in a, then child is b and the message
  // names a. Override entries are passed over because the key they change is further up the chain
  // and is reported from there.
  for (const SchemaState *s = state.extends; s; child = s, s = s->extends) {
    auto it = s->keys.find(key_name);
    if (it != s->keys.end() && !it->second.is_override) {
      schema_error(error,
                   _("<key name='%s'> shadows <key name='%s'> in <schema id='%s'>; use <override> "
                     "to modify value"),
                   name, name, child->extends_name->c_str());
      return nullptr;
    }
  }
  // Each comparison counts as 0 or 1, so a sum of 0 means no type was given and 2 or 3 that
  // several were. Past this check, a null type_string means exactly one of enum_type and
  // flags_type is set.
  if ((type_string != nullptr) + (enum_type != nullptr) + (flags_type != nullptr) != 1) {
    schema_error_code(error, Y_MARKUP_ERROR_MISSING_ATTRIBUTE,
                      _("exactly one of 'type', 'enum' or 'flags' must be specified as an "
                        "attribute to <key>"));
    return nullptr;
  }
  bool is_enum = enum_type != nullptr;
  if (type_string) {
    if (!y_variant_type_string_is_valid(type_string)) {
      schema_error(error, _("invalid YVariant type string '%s'"), type_string);
      return nullptr;
    }
  } else if (!named_type) {
    schema_error(error, _("<%s id='%s'> not (yet) defined."), is_enum ? "enum" : "flags",
                 is_enum ? enum_type : flags_type);
    return nullptr;
  }
  // Insertion comes after the last check, so a refused key leaves no entry behind.
  KeyState &key = state.keys
                      .emplace_hint(place, std::piecewise_construct,
                                    std::forward_as_tuple(key_name), std::forward_as_tuple())
                      ->second;
  const char *domain = c_str_or_null(state.gettext_domain);
  // An enum key is stored as a string, "s", and a flags key as an array of strings, "as"; both
  // take their permitted names from the strinfo of the named type. That type cannot be null here,
  // since the check above returned.
  if (type_string)
    key_state_init(key, type_string, domain, false, false, nullptr);
  else
    key_state_init(key, is_enum ? "s" : "as", domain, is_enum, !is_enum, &named_type->strinfo);
  return &key;
}

bool schema_state_add_child(SchemaState &state, const char *name, const char *schema,
                            YError **error) {
  if (!is_valid_keyname(name, error)) return false;
  // The slash keeps children apart from keys in the shared map: a child "foo" is stored as "foo/"
  // and can stand beside a key "foo".
  std::string entry = std::string(name) + "/";
  if (state.keys.count(entry)) {
    schema_error(error, _("<child name='%s'> already specified"), name);
    return false;
  }
  key_state_init_child(state.keys.try_emplace(CompactBytes(entry)).first->second, schema);
  state.has_children = true;
  return true;
}

bool schema_state_add_override(SchemaState &state, KeyState **key_state,
                               std::optional<std::string> *string, const char *key,
                               const char *l10n, const char *context, YError **error) {
  if (!state.extends) {
    schema_error(error, _("<override> given but schema isn't extending anything"));
    return false;
  }
  const KeyState *original = nullptr;
  // The search starts at the direct parent and stops at the first match, so an override in a
  // nearer ancestor is found before the key it changes further up.
  for (const SchemaState *s = state.extends; s && !original; s = s->extends) {
    auto it = s->keys.find(key);
    if (it != s->keys.end()) original = &it->second;
  }
  // Child entries carry a trailing "/" that a key name cannot match, unless
  // names are unrestricted; they have no default to override.
  if (!original || original->child_schema) {
    schema_error(error, _("no <key name='%s'> to override"), key);
    return false;
  }
  if (state.keys.count(key)) {
    schema_error(error, _("<override name='%s'> already specified"), key);
    return false;
  }
  // Built outside the map and moved in only once its default has started properly. A failure
  // therefore leaves the schema unchanged and key_state as it was.
  KeyState override_key;
  key_state_init_override(override_key, *original, c_str_or_null(state.gettext_domain));
  if (!key_state_start_default(override_key, l10n, context, string, error)) return false;
  *key_state = &state.keys.emplace(key, std::move(override_key)).first->second;
  return true;
}

// Completes what schema_state_add_override began, using the text collected in between. The caller
// must pass a non-null key, and its pointer is cleared first so that it is null even when the
// default is refused.
bool override_state_end(KeyState **key_state, std::optional<std::string> *string, YError **error) {
  KeyState *key = *key_state;
  *key_state = nullptr;
  return key_state_end_default(*key, string, error);
}

void schema_state_end(SchemaState **state) {
  // Measured while the pointer is still set. With no open schema this does nothing.
  if (*state) (*state)->output_estimate = schema_state_measure_output(**state);
  *state = nullptr;
}

// An estimate from the stored sizes, without laying anything out. A schema with no entries gives
// 256; one key named "abc" of type "s" with 5 default bytes and nothing else adds 72 + 3 + 2 + 5 =
// 82, for a total of 338. A new variable-length member of a key that reaches the output belongs in
// this sum.
std::size_t schema_state_measure_output(const SchemaState &state) {
  std::size_t size = 256;
  for (const auto &[name, key] : state.keys) {
    size += 72 + name.size() + 2 * key.type.size() + key.strinfo.size() + key.default_bytes.size() +
            key.range_bytes.size() + key.l10n_text.size();
    if (key.child_schema) size += key.child_schema->size();
  }
  return size;
}
