// Values of schema sources (defaults and range bounds) parsed against a
// key's type. Most are plain numbers, booleans or strings without escapes,
// or containers of them: those are made directly, everything else goes to
// the variant text parser, which gives the same value (and every error
// message).
#pragma once

#include "ylem/variant.h"

#include <ylem/yerror.h>

#include <string>
#include <string_view>

// A new value of `type` (a full reference), or null with the error set.
YVariant *schema_value_parse(const char *type, const char *text, YError **error);

// The direct forms alone: null when the text needs the general parser.
YVariant *schema_value_parse_simple(const char *type, const char *text);

// The serialised bytes of the value the direct forms make; false when the
// text needs the general parser.
bool schema_value_bytes_simple(const char *type, std::string_view text, std::string *bytes);

// The same for arrays, dictionaries and tuples of those direct forms,
// nested: read against the type, the bytes made as they are read.
bool schema_value_bytes_typed(const char *type, std::string_view text, std::string *bytes);

// The serialised bytes of the value of `type` that `text` gives, by either
// route; false with the error set.
bool schema_value_parse_bytes(const char *type, const char *text, std::string *bytes,
                              YError **error);
