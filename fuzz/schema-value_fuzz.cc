// Schema defaults read against their type by the compiler's direct routes:
// the input's first line is the type, the rest the text. Whatever a direct
// route takes gives exactly the bytes of the general text parser's value.
#include "schema-value.h"
#include "typed-input.h"

#include "ylem/variant.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string type, text;
  if (!split_typed_input(data, size, &type, &text)) return 0;
  if (text.find('\0') != std::string::npos) return 0;  // a default is text
  if (!y_variant_type_string_is_valid(type.c_str()) ||
      !y_variant_type_is_definite(Y_VARIANT_TYPE(type.c_str())))
    return 0;
  std::string direct;
  bool taken = schema_value_bytes_simple(type.c_str(), text, &direct) ||
               schema_value_bytes_typed(type.c_str(), text, &direct);
  if (!taken) return 0;
  YVariantPtr parsed(
      y_variant_parse(Y_VARIANT_TYPE(type.c_str()), text.c_str(), nullptr, nullptr, nullptr));
  if (!parsed) abort();
  std::string expected(static_cast<const char *>(y_variant_get_data(parsed.get())),
                       y_variant_get_size(parsed.get()));
  if (direct != expected) abort();
  return 0;
}
