// Enumerated and flags types of schema sources, kept as string lists.
#include "schema-enum.h"

#include "schema-errors.h"
#include "yio/strinfo.h"
#include "ylem/strfuncs.h"

#include <cstring>

// Builds the string list of one enumerated or flags type. A state starts empty, takes its nicks
// one by one, and is closed by a check that it holds something. An accepted nick is stored with
// its number as a 32-bit word; a refused one sets the error and leaves the list as it was.
EnumStatePtr enum_state_new(bool is_flags) {
  auto state = std::make_unique<EnumState>();
  state->is_flags = is_flags;
  return state;
}

bool enum_state_add_value(EnumState &state, const char *nick, const char *valuestr,
                          YError **error) {
  if (std::strlen(nick) < 2) {
    schema_error(error, "nick must be a minimum of 2 characters");
    return false;
  }
  if (std::strlen(nick) > STRINFO_MAX_STRING_LENGTH) {
    schema_error(error, "<value nick='%s'/> is too long: at most 65 bytes are allowed", nick);
    return false;
  }
  char *end = nullptr;
  yint64 value = y_ascii_strtoll(valuestr, &end, 0);
  // Enums span a signed 32-bit word and flags an unsigned one, so -1 passes here for an enum but
  // not for flags.
  bool in_range = state.is_flags ? value >= 0 && value <= 0xFFFFFFFFLL
                                 : value >= INT32_MIN && value <= INT32_MAX;
  if (*end != '\0' || !in_range) {
    schema_error(error, "invalid numeric value");
    return false;
  }
  if (strinfo_builder_contains(state.strinfo, nick)) {
    schema_error(error, "<value nick='%s'/> already specified", nick);
    return false;
  }
  yuint32 word = static_cast<yuint32>(value);
  if (strinfo_builder_contains_value(state.strinfo, word)) {
    schema_error(error, "value='%s' already specified", valuestr);
    return false;
  }
  // The empty set needs no nick.
  if (state.is_flags && word == 0) return true;
  // Clearing the lowest set bit must leave nothing: 4 & 3 is 0 and passes, 6 & 5 is 4 and fails.
  if (state.is_flags && (word & (word - 1)) != 0) {
    schema_error(error, "flags values must have at most 1 bit set");
    return false;
  }
  strinfo_builder_append_item(state.strinfo, nick, word);
  return true;
}

bool enum_state_end(EnumState **state, YError **error) {
  EnumState *s = *state;
  *state = nullptr;
  // A flags type whose sole value is 0 is refused too, as that nick was not added.
  if (s->strinfo.empty()) {
    schema_error(error, "<%s> must contain at least one <value>", s->is_flags ? "flags" : "enum");
    return false;
  }
  return true;
}
