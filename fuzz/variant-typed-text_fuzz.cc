// Variant text parsed against an expected type: the input's first line is
// the type, the rest the text. What parses has exactly that type (or, for a
// pattern such as "r" or "*", one it allows), prints, and parses back equal.
#include "typed-input.h"
#include "ylem/error.h"
#include "ylem/variant.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string type_string, text;
  if (!split_typed_input(data, size, &type_string, &text)) return 0;
  if (!y_variant_type_string_is_valid(type_string.c_str())) return 0;
  YVariantType *type = y_variant_type_new(type_string.c_str());
  YErrorHolder error;
  YVariantPtr value(
      y_variant_parse(type, text.c_str(), text.c_str() + text.size(), nullptr, error.out()));
  if (!value) {
    char *context = y_variant_parse_error_print_context(error.get(), text.c_str());
    free(context);
    y_variant_type_free(type);
    return 0;
  }
  if (!y_variant_is_of_type(value.get(), type)) abort();
  y_variant_type_free(type);
  std::string annotated = y_variant_print_string(value.get(), true);
  YErrorHolder again_error;
  YVariantPtr again(
      y_variant_parse(nullptr, annotated.c_str(), nullptr, nullptr, again_error.out()));
  if (!again || !y_variant_equal(value.get(), again.get())) abort();
  std::string plain = y_variant_print_string(value.get(), false);
  YErrorHolder typed_error;
  YVariantPtr typed(y_variant_parse(y_variant_get_type(value.get()), plain.c_str(), nullptr,
                                    nullptr, typed_error.out()));
  if (!typed || !y_variant_equal(value.get(), typed.get())) abort();
  return 0;
}
