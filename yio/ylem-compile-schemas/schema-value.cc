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

// Serialised bytes of a value read from its text against its known type:
// numbers, booleans and plain strings, and arrays, dictionaries and tuples
// of them, nested. The layout is the one values have (each item aligned to
// its size from the start of the buffer, an array's length before its
// items, tuples and dictionary entries on 8 bytes). Anything else (other
// types, radix, signs, escapes, annotations) makes it decline, and the text
// goes to the general parser.
class TypedReader {
 public:
  TypedReader(std::string_view text, std::string *out) : text_(text), out_(*out) {}

  bool whole(const char *type) {
    out_.clear();
    const char *rest = type;
    if (!value(rest) || *rest) return false;
    skip_spaces();
    return text_.empty();
  }

 private:
  void skip_spaces() {
    while (!text_.empty() && is_space(text_.front())) text_.remove_prefix(1);
  }
  bool take(char c) {
    skip_spaces();
    if (text_.empty() || text_.front() != c) return false;
    text_.remove_prefix(1);
    return true;
  }
  bool next_is(char c) {
    skip_spaces();
    return !text_.empty() && text_.front() == c;
  }
  void align(std::size_t n) {
    while (out_.size() % n) out_.push_back('\0');
  }
  // The alignment of the type at `type`.
  static std::size_t alignment(char type) {
    switch (type) {
      case 'y': return 1;
      case 'n':
      case 'q': return 2;
      case 'x':
      case 't':
      case '(':
      case '{': return 8;
      default: return 4;
    }
  }
  // A number, a boolean word: the characters up to the next delimiter.
  std::string_view word() {
    skip_spaces();
    std::size_t n = 0;
    while (n < text_.size() && !is_space(text_[n]) && !std::strchr(",:)]}", text_[n])) n++;
    std::string_view w = text_.substr(0, n);
    text_.remove_prefix(n);
    return w;
  }
  template <typename T>
  bool put_number(std::string_view w) {
    T v;
    if (!decimal_as(w, &v)) return false;
    align(sizeof v);
    out_.append(reinterpret_cast<const char *>(&v), sizeof v);
    return true;
  }
  bool string() {
    skip_spaces();
    if (text_.empty() || (text_[0] != '\'' && text_[0] != '"')) return false;
    std::size_t close = text_.find(text_[0], 1);
    if (close == std::string_view::npos) return false;
    std::string_view inner = text_.substr(1, close - 1);
    if (inner.find('\\') != std::string_view::npos || !y_utf8_validate(inner)) return false;
    text_.remove_prefix(close + 1);
    align(4);
    auto length = static_cast<std::uint32_t>(inner.size());
    out_.append(reinterpret_cast<const char *>(&length), sizeof length);
    out_.append(inner);
    out_.push_back('\0');
    return true;
  }
  // Reads one value of the single type at `type` and moves past that type.
  bool value(const char *&type) {
    switch (*type++) {
      case 'b': {
        std::string_view w = word();
        if (w != "true" && w != "false") return false;
        return put_number<std::uint32_t>(w == "true" ? "1" : "0");
      }
      case 'y': return put_number<yuint8>(word());
      case 'n': return put_number<yint16>(word());
      case 'q': return put_number<yuint16>(word());
      case 'i': return put_number<yint32>(word());
      case 'u': return put_number<yuint32>(word());
      case 'x': return put_number<yint64>(word());
      case 't': return put_number<yuint64>(word());
      case 's': return string();
      case 'a': return *type == '{' ? dictionary(type) : array(type);
      case '(': return tuple(type);
      default: return false;
    }
  }
  // Room for an array's length, then the padding to its items' alignment
  // (there even when it has none).
  std::size_t open_array(char item) {
    align(4);
    std::size_t at = out_.size();
    out_.append(4, '\0');
    align(alignment(item));
    return at;
  }
  // The items of an array up to `close`: values of the type at `type`, or
  // with `entries` "KEY: VALUE" pairs of the key and value types there.
  bool items(const char *&type, char close, bool entries) {
    const char *item = type;
    std::size_t length_at = open_array(entries ? '{' : *item);
    std::size_t start = out_.size();
    if (take(close)) {
      type = entries ? skip_type(skip_type(item)) + 1 : skip_type(item);
      return finish(length_at, start);
    }
    for (;;) {
      const char *t = item;
      if (entries) {
        align(8);
        if (!value(t) || !take(':') || !value(t) || *t != '}') return false;
        t++;
      } else if (!value(t)) {
        return false;
      }
      type = t;
      if (take(close)) return finish(length_at, start);
      if (!take(',') || next_is(close)) return false;
    }
  }
  bool finish(std::size_t length_at, std::size_t start) {
    auto length = static_cast<std::uint32_t>(out_.size() - start);
    std::memcpy(out_.data() + length_at, &length, sizeof length);
    return true;
  }
  bool array(const char *&type) { return take('[') && items(type, ']', false); }
  bool dictionary(const char *&type) {
    type++;  // past '{': the entries' key and value types follow
    return take('{') && items(type, '}', true);
  }
  // A tuple of one or more members: "(a, b)", a single member with its comma.
  bool tuple(const char *&type) {
    if (*type == ')' || !take('(')) return false;
    align(8);
    int members = 0;
    for (;;) {
      if (!value(type)) return false;
      members++;
      if (*type == ')') {
        type++;
        if (members == 1 && !take(',')) return false;
        return take(')');
      }
      if (!take(',')) return false;
    }
  }
  // Past one complete type.
  static const char *skip_type(const char *type) {
    if (*type == 'a') return skip_type(type + 1);
    if (*type != '(' && *type != '{') return type + 1;
    char close = *type == '(' ? ')' : '}';
    type++;
    while (*type && *type != close) type = skip_type(type);
    return *type ? type + 1 : type;
  }

  std::string_view text_;
  std::string &out_;
};

}  // namespace

bool schema_value_bytes_typed(const char *type, std::string_view text, std::string *bytes) {
  if (type[0] != 'a' && type[0] != '(') return false;
  // Every type inside must be one it reads: an empty array of another
  // type would be laid out without reading an item of it.
  // The unit tuple, which takes no bytes, is not one of them.
  std::string_view types(type);
  if (types.find_first_not_of("ynqiuxtbsa(){}") != std::string_view::npos ||
      types.find("()") != std::string_view::npos)
    return false;
  return TypedReader(text, bytes).whole(type);
}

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
  if (schema_value_bytes_simple(type, text, bytes) || schema_value_bytes_typed(type, text, bytes))
    return true;
  YVariantPtr value(y_variant_parse(Y_VARIANT_TYPE(type), text, nullptr, nullptr, error));
  if (!value) return false;
  bytes->assign(static_cast<const char *>(y_variant_get_data(value.get())),
                y_variant_get_size(value.get()));
  return true;
}
