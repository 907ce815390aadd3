/*
 * Turns the text of a default or range bound into a typed variant. schema_value_parse tries the
 * direct forms first: the text is trimmed, then the one-letter type picks a boolean, number or
 * string reader. Null from those readers means "not handled here" rather than "invalid", so the
 * general parser then gets the untrimmed text and alone reports errors. A direct form may
 * therefore accept only text for which both routes agree.
 */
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

std::string_view trimmed(const char *text) {
  std::string_view t(text);
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  return t;
}

// Decimal without sign, leading zero (octal in the text form) or other
// characters.
bool plain_decimal(std::string_view digits) {
  // Longer digit strings, such as the top of the unsigned 64-bit range, go to the general parser.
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
  // 19 digits can still overflow: 9999999999999999999 passes plain_decimal but exceeds
  // 9223372036854775807.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec != std::errc())
    return false;  // beyond 63 bits: left to the parser
  // The magnitude is at most 2^63 - 1, so negating it cannot overflow.
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) return false;
  // Compared as unsigned so that the 64-bit unsigned maximum is not cut down. For 'n', 32767
  // passes and 32768 gives null.
  if (value >= 0 && static_cast<std::uint64_t>(value) > std::numeric_limits<T>::max()) return false;
  *out = static_cast<T>(value);
  return true;
}

template <typename T, typename Make>
YVariant *number(std::string_view t, Make make) {
  T value;
  return decimal_as(t, &value) ? make(value) : nullptr;
}

// A quoted string whose text stands for itself: no backslash, no inner quote
// of its own kind, valid UTF-8.
YVariant *plain_string(std::string_view t) {
  // The length test keeps a lone quote from serving as both opening and closing one.
  if (t.size() < 2 || (t[0] != '\'' && t[0] != '"') || t.back() != t[0]) return nullptr;
  std::string_view inner = t.substr(1, t.size() - 2);
  // The other kind of quote may appear inside: "it's" in double quotes is taken directly.
  if (inner.find_first_of(t[0] == '\'' ? "'\\" : "\"\\") != std::string_view::npos) return nullptr;
  if (!y_utf8_validate(inner)) return nullptr;
  return y_variant_new_string(std::string(inner).c_str());
}

}  // namespace

YVariant *schema_value_parse_simple(const char *type, const char *text) {
  // Container types such as "as" have a second character and are left to the general parser.
  if (type[0] == '\0' || type[1] != '\0') return nullptr;
  std::string_view t = trimmed(text);
  switch (type[0]) {
    case 'b':
      if (t == "true") return y_variant_new_boolean(TRUE);
      if (t == "false") return y_variant_new_boolean(FALSE);
      return nullptr;
    case 'y': return number<yuint8>(t, y_variant_new_byte);
    case 'n': return number<yint16>(t, y_variant_new_int16);
    case 'q': return number<yuint16>(t, y_variant_new_uint16);
    case 'i': return number<yint32>(t, y_variant_new_int32);
    case 'u': return number<yuint32>(t, y_variant_new_uint32);
    case 'x': return number<yint64>(t, y_variant_new_int64);
    case 't': return number<yuint64>(t, y_variant_new_uint64);
    case 's': return plain_string(t);
    default: return nullptr;
  }
}

YVariant *schema_value_parse(const char *type, const char *text, YError **error) {
  if (YVariant *simple = schema_value_parse_simple(type, text)) return simple;
  return y_variant_parse(Y_VARIANT_TYPE(type), text, nullptr, nullptr, error);
}
