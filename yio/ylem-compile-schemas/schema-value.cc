// Defaults and range bounds parsed against a key's type, on a fast path
// where the text allows it.
#include "schema-value.h"

#include "ylem/strfuncs.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// The white space the text parser skips around a value.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  return t;
}

// Decimal without sign, leading zero (octal in the text form) or other
// characters.
bool plain_decimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 19) return false;
  if (digits[0] == '0' && digits.size() > 1) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

template <typename T>
bool decimal_as(std::string_view t, T *out) {
  bool negative = !t.empty() && t[0] == '-';
  std::string_view digits = negative ? t.substr(1) : t;
  if (!plain_decimal(digits)) return false;
  if (negative && !std::numeric_limits<T>::is_signed) return false;
  std::int64_t magnitude = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec != std::errc())
    return false;  // beyond 63 bits: left to the parser
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return false;
  if (value >= 0 && static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max()) return false;
  *out = static_cast<T>(value);
  return true;
}

// The serialised form of a number: its bytes in the machine's order.
template <typename T>
bool number(std::string_view t, std::string *bytes) {
  T value;
  if (!decimal_as(t, &value)) return false;
  bytes->resize(sizeof value);
  std::memcpy(bytes->data(), &value, sizeof value);
  return true;
}

// A quoted string whose text stands for itself: no backslash, no inner quote
// of its own kind, valid UTF-8. Serialised as its 32-bit length, its bytes
// and a NUL.
bool plain_string(std::string_view t, std::string *bytes) {
  if (t.size() < 2 || (t[0] != '\'' && t[0] != '"') || t.back() != t[0]) return false;
  std::string_view inner = t.substr(1, t.size() - 2);
  if (inner.find_first_of(t[0] == '\'' ? "'\\" : "\"\\") != std::string_view::npos) return false;
  if (!y_utf8_validate(inner)) return false;
  auto length = static_cast<std::uint32_t>(inner.size());
  bytes->assign(reinterpret_cast<const char *>(&length), sizeof length);
  bytes->append(inner);
  bytes->push_back('\0');
  return true;
}

}  // namespace

bool schema_value_bytes_simple(const char *type, std::string_view text, std::string *bytes) {
  if (type[0] == '\0' || type[1] != '\0') return false;
  std::string_view t = trimmed(text);
  switch (type[0]) {
    case 'b':
      if (t != "true" && t != "false") return false;
      return number<std::uint32_t>(t == "true" ? "1" : "0", bytes);
    case 'y': return number<yuint8>(t, bytes);
    case 'n': return number<yint16>(t, bytes);
    case 'q': return number<yuint16>(t, bytes);
    case 'i': return number<yint32>(t, bytes);
    case 'u': return number<yuint32>(t, bytes);
    case 'x': return number<yint64>(t, bytes);
    case 't': return number<yuint64>(t, bytes);
    case 's': return plain_string(t, bytes);
    default: return false;
  }
}

YVariant *schema_value_parse_simple(const char *type, const char *text) {
  std::string bytes;
  if (!schema_value_bytes_simple(type, text, &bytes)) return nullptr;
  void *copy = y_malloc(bytes.size());
  std::memcpy(copy, bytes.data(), bytes.size());
  return y_variant_new_from_data(Y_VARIANT_TYPE(type), copy, bytes.size(), TRUE, y_free, copy);
}

YVariant *schema_value_parse(const char *type, const char *text, YError **error) {
  if (YVariant *simple = schema_value_parse_simple(type, text)) return simple;
  return y_variant_parse(Y_VARIANT_TYPE(type), text, nullptr, nullptr, error);
}

bool schema_value_parse_bytes(const char *type, const char *text, std::string *bytes,
                              YError **error) {
  if (schema_value_bytes_simple(type, text, bytes)) return true;
  YVariantPtr value(y_variant_parse(Y_VARIANT_TYPE(type), text, nullptr, nullptr, error));
  if (!value) return false;
  bytes->assign(static_cast<const char *>(y_variant_get_data(value.get())),
                y_variant_get_size(value.get()));
  return true;
}
