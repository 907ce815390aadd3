// Untrusted serialised bytes of a chosen type: the text up to the first nul
// is the type (a table entry when it is no definite type), the rest the data.
// Reading must stay in bounds; the value must print, parse back to the same
// text, reach a normal form that reads back equal, and byte-swap twice to
// itself. Read in place, a "v" value must print as the decoded one wherever
// the in-place reader accepts it.
#include "ylem/error.h"
#include "ylem/variant.h"
#include "ylem/variant-view.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check_view(const std::vector<uint8_t> &bytes, YVariant *value) {
  std::optional<YVariantView> content = y_variant_view_unwrap(bytes.data(), bytes.size());
  if (!content) return;
  YVariantPtr inner = YVariantPtr::adopt(y_variant_get_variant(value));
  std::string out;
  if (y_variant_view_print(*content, true, out) && out != y_variant_print_string(inner.get(), true))
    abort();
  YVariantPtr copy = YVariantPtr::adopt(y_variant_view_get_value(*content));
  if (content->type[0] != '(') return;
  YVariantViewMembers members(*content);
  std::vector<YVariantView> read;
  while (std::optional<YVariantView> member = members.next()) read.push_back(*member);
  if (members.failed()) return;
  // Members read to the end without a fault: the decoder found the same
  // members, in the normal form.
  if (read.size() != y_variant_n_children(inner.get()) || !y_variant_is_normal_form(inner.get()))
    abort();
  for (size_t i = 0; i < read.size(); i++) {
    YVariantPtr child = YVariantPtr::adopt(y_variant_get_child_value(inner.get(), i));
    YVariantPtr decoded = YVariantPtr::adopt(y_variant_view_get_value(read[i]));
    if (!decoded || !y_variant_equal(decoded.get(), child.get())) abort();
    out.clear();
    if (y_variant_view_print(read[i], false, out) &&
        out != y_variant_print_string(child.get(), false))
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const fallback[] = {"v",      "a{sv}", "(sav@a{sv})", "aav",
                                         "a(sus)", "mmv",   "a(yd)",       "ay"};
  const void *nul = memchr(data, 0, size);
  std::string type;
  size_t offset = 0;
  if (nul) {
    type.assign(reinterpret_cast<const char *>(data), static_cast<const uint8_t *>(nul) - data);
    offset = type.size() + 1;
  }
  if (!y_variant_type_string_is_valid(type.c_str()) ||
      !y_variant_type_is_definite(Y_VARIANT_TYPE(type.c_str())))
    type = size ? fallback[data[0] % 8] : "v";
  if (type == "(sav@a{sv})") type = "(sava{sv})";
  // A copy of exactly the data bytes, so reads past them are caught.
  std::vector<uint8_t> bytes(data + offset, data + size);
  YVariantPtr value(y_variant_new_from_data(Y_VARIANT_TYPE(type.c_str()),
                                            bytes.empty() ? nullptr : bytes.data(), bytes.size(),
                                            FALSE, nullptr, nullptr));
  if (type == "v" && !bytes.empty()) check_view(bytes, value.get());
  std::string text = y_variant_print_string(value.get(), true);
  YErrorHolder error;
  YVariantPtr parsed(y_variant_parse(nullptr, text.c_str(), nullptr, nullptr, error.out()));
  if (!parsed || y_variant_print_string(parsed.get(), true) != text) abort();
  YVariantPtr normal = YVariantPtr::adopt(y_variant_get_normal_form(value.get()));
  YVariantPtr reread(
      y_variant_new_from_data(Y_VARIANT_TYPE(type.c_str()), y_variant_get_data(normal.get()),
                              y_variant_get_size(normal.get()), FALSE, nullptr, nullptr));
  if (!y_variant_is_normal_form(reread.get()) || !y_variant_equal(normal.get(), reread.get()))
    abort();
  if (y_variant_is_normal_form(value.get()) && !bytes.empty() &&
      memcmp(y_variant_get_data(reread.get()), bytes.data(), bytes.size()) != 0)
    abort();
  YVariantPtr swapped = YVariantPtr::adopt(y_variant_byteswap(value.get()));
  YVariantPtr twice = YVariantPtr::adopt(y_variant_byteswap(swapped.get()));
  if (!y_variant_equal(value.get(), twice.get())) abort();
  return 0;
}
