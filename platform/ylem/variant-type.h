// Variant types inside the platform: the C interface (type strings, their
// members and predicates) is <ylem/yvariant.h>; this header adds the nesting
// limit, the sizes of fixed basic values and C++ views of a type's text.
#pragma once

#include <ylem/ytypes.h>

#include "ylem/private-abi.h"
#include <ylem/yvariant.h>

#include <cstddef>
#include <string>
#include <string_view>

// Deepest nesting of containers a type string may have; deeper ones are
// invalid, which bounds the recursion of every walker over types and data.
#define Y_VARIANT_MAX_RECURSION_DEPTH 128

// Bytes of a fixed-size basic type's value in the serialised form, which is
// also its alignment (b y n q i u x t h d); 0 for every other type code.
// Inline: the layers above use it too, and it is no part of the ABI.
inline std::size_t y_variant_basic_size(char code) {
  switch (code) {
    case 'y': return 1;
    case 'n':
    case 'q': return 2;
    case 'b':
    case 'i':
    case 'u':
    case 'h': return 4;
    case 'x':
    case 't':
    case 'd': return 8;
    default: return 0;
  }
}

// C++ conveniences.
std::string_view y_variant_type_view(const YVariantType *type) Y_PRIVATE_ABI(y__variant_type_view);
inline std::string y_variant_type_string(const YVariantType *type) {
  return std::string(y_variant_type_view(type));
}
