// Enumerated and flags types: nicks with integer values, kept as a string list.
#pragma once

#include <ylem/yerror.h>

#include <map>
#include <memory>
#include <string>

struct EnumState {
  std::string strinfo;
  bool is_flags = false;
};

using EnumStatePtr = std::unique_ptr<EnumState>;
// Type id -> type; one table for enumerated types, another for flags types.
using EnumTable = std::map<std::string, EnumStatePtr, std::less<>>;

EnumStatePtr enum_state_new(bool is_flags);
bool enum_state_add_value(EnumState &state, const char *nick, const char *valuestr, YError **error);
// Closes the definition and clears the pointer; an empty type is an error.
bool enum_state_end(EnumState **state, YError **error);
