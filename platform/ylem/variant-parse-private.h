// The syntax tree of the variant text form, shared by the parser
// (variant-parse.cc) and the value builder (variant-parse-build.cc).
#pragma once

#include "ylem/variant.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ylem_variant {

enum class NodeKind {
  Bool,
  Number,
  String,
  ByteString,
  Array,
  Tuple,
  Dict,
  Entry,
  Variant,
  Nothing,
  Just,
  Annotated,
  Keyword
};

struct Node {
  NodeKind kind;
  size_t start = 0, end = 0;
  // The number literal, decoded string, byte string or annotation type: a
  // view into the source text, or into the parser's storage when decoding
  // changed it.
  std::string_view text;
  char keyword_type = 0;
  bool boolean = false;
  bool is_float = false;     // a number literal that can only be a double
  std::vector<Node *> kids;  // dictionaries: key, value, key, value...
};

struct Failure {
  YVariantParseError code;
  std::string range;
  std::string message;
};

inline std::string range_of(size_t a, size_t b) {
  return std::to_string(a) + "-" + std::to_string(b);
}

// Builds the value a syntax tree stands for, given the type from context
// ("*" for none). Null with *failure set when it does not fit.
YVariant *build_parsed_value(Node &root, std::string_view context, std::optional<Failure> &failure);

}  // namespace ylem_variant
