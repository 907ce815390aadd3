// Values of schema sources (defaults and range bounds) parsed against a
// key's type. Most are plain numbers, booleans or strings without escapes:
// those are made directly, everything else goes to the variant text parser,
// which gives the same value (and every error message).
#pragma once

#include "ylem/variant.h"

#include <ylem/yerror.h>

// A new value of `type` (a full reference), or null with the error set.
YVariant *schema_value_parse(const char *type, const char *text, YError **error);

// The direct forms alone: null when the text needs the general parser.
YVariant *schema_value_parse_simple(const char *type, const char *text);
