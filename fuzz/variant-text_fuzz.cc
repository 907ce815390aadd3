// Arbitrary text through the variant parser. Whatever parses must print
// (annotated) and parse back to an equal value, and print plainly and parse
// back with its type as context.
#include "ylem/error.h"
#include "ylem/variant.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  YErrorHolder error;
  YVariantPtr value(
      y_variant_parse(nullptr, text.c_str(), text.c_str() + text.size(), nullptr, error.out()));
  if (!value) {
    char *context = y_variant_parse_error_print_context(error.get(), text.c_str());
    free(context);
    return 0;
  }
  std::string annotated = y_variant_print_string(value.get(), true);
  YVariantPtr again(y_variant_parse(nullptr, annotated.c_str(), nullptr, nullptr, error.out()));
  if (!again || !y_variant_equal(value.get(), again.get())) abort();
  std::string plain = y_variant_print_string(value.get(), false);
  YVariantPtr typed(y_variant_parse(y_variant_get_type(value.get()), plain.c_str(), nullptr,
                                    nullptr, error.out()));
  if (!typed || !y_variant_equal(value.get(), typed.get())) abort();
  // The serialised form reads back to the same value.
  YVariantPtr stored(
      y_variant_new_from_data(y_variant_get_type(value.get()), y_variant_get_data(value.get()),
                              y_variant_get_size(value.get()), FALSE, nullptr, nullptr));
  if (!y_variant_equal(value.get(), stored.get()) || !y_variant_is_normal_form(stored.get()))
    abort();
  return 0;
}
