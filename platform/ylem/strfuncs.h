// Memory, C string and string-vector helpers, locale-independent ASCII
// helpers and UTF-8 validation. Strings returned as char * are owned by the
// caller and freed with y_free (string vectors with y_strfreev).
#pragma once

#include <ylem/ymem.h>
#include <ylem/ytypes.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <span>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ylem/private-abi.h"
#include "ylem/ptr.h"

Y_BEGIN_DECLS

// n_blocks * n_block_bytes, aborting on overflow instead of wrapping.
void *y_malloc_n(size_t n_blocks, size_t n_block_bytes) Y_PRIVATE_ABI(y__malloc_n);
void *y_malloc0_n(size_t n_blocks, size_t n_block_bytes) Y_PRIVATE_ABI(y__malloc0_n);

// At most n bytes of str, always zero-terminated.
char *y_strndup(const char *str, size_t n) Y_PRIVATE_ABI(y__strndup);
char *y_strdup_vprintf(const char *format, va_list args) Y_PRIVATE_ABI(y__strdup_vprintf);
int y_strcmp0(const char *a, const char *b);  // null sorts before everything

// Splits at every occurrence of delimiter; with max_tokens >= 1 at most that
// many parts, the last one holding the rest. An empty text gives an empty vector.
char **y_strsplit(const char *text, const char *delimiter, int max_tokens)
    Y_PRIVATE_ABI(y__strsplit);
char *y_strjoinv(const char *separator, char **str_array) Y_PRIVATE_ABI(y__strjoinv);
char **y_strdupv(char **str_array) Y_PRIVATE_ABI(y__strdupv);

yboolean y_str_has_prefix(const char *str, const char *prefix) Y_PRIVATE_ABI(y__str_has_prefix);
yboolean y_str_has_suffix(const char *str, const char *suffix) Y_PRIVATE_ABI(y__str_has_suffix);

// Removes leading / trailing ASCII white space in place and returns str.
char *y_strchug(char *str) Y_PRIVATE_ABI(y__strchug);
char *y_strchomp(char *str) Y_PRIVATE_ABI(y__strchomp);
#define y_strstrip(str) y_strchomp(y_strchug(str))

// The text of a system error number; the string lives for the whole process.
const char *y_strerror(int errnum) Y_PRIVATE_ABI(y__strerror);

int y_fprintf(FILE *file, const char *format, ...) Y_PRIVATE_ABI(y__fprintf) Y_GNUC_PRINTF(2, 3);

// ASCII classification that ignores the locale.
static inline yboolean y_ascii_isupper(char c) { return c >= 'A' && c <= 'Z'; }
static inline yboolean y_ascii_islower(char c) { return c >= 'a' && c <= 'z'; }
static inline yboolean y_ascii_isalpha(char c) { return y_ascii_isupper(c) || y_ascii_islower(c); }
static inline yboolean y_ascii_isdigit(char c) { return c >= '0' && c <= '9'; }
static inline yboolean y_ascii_isalnum(char c) { return y_ascii_isalpha(c) || y_ascii_isdigit(c); }
static inline yboolean y_ascii_isspace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
static inline yboolean y_ascii_isxdigit(char c) {
  return y_ascii_isdigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
static inline yboolean y_ascii_isprint(char c) { return c >= 0x20 && c < 0x7f; }
static inline yboolean y_ascii_ispunct(char c) {
  return y_ascii_isprint(c) && c != ' ' && !y_ascii_isalnum(c);
}
static inline char y_ascii_tolower(char c) {
  return y_ascii_isupper(c) ? (char)(c - 'A' + 'a') : c;
}
static inline char y_ascii_toupper(char c) {
  return y_ascii_islower(c) ? (char)(c - 'a' + 'A') : c;
}

int y_ascii_strncasecmp(const char *a, const char *b, size_t n) Y_PRIVATE_ABI(y__ascii_strncasecmp);

// strtoll / strtod in the C locale (errno set to ERANGE on overflow).
yint64 y_ascii_strtoll(const char *nptr, char **endptr, yuint base) Y_PRIVATE_ABI(y__ascii_strtoll);
double y_ascii_strtod(const char *nptr, char **endptr) Y_PRIVATE_ABI(y__ascii_strtod);

// The shortest text that reads back as exactly d ("0.1", "1e+20", "inf", "nan").
#define Y_ASCII_DTOSTR_BUF_SIZE (29 + 10)
char *y_ascii_dtostr(char *buffer, int buf_len, double d) Y_PRIVATE_ABI(y__ascii_dtostr);

// Valid UTF-8 of at most max_len bytes (-1: up to the zero byte; with a length,
// a zero byte inside is invalid). *end gets where validation stopped.
yboolean y_utf8_validate(const char *str, yssize max_len, const char **end)
    Y_PRIVATE_ABI(y__utf8_validate);

Y_END_DECLS

// C++ conveniences over the same rules (those the layers above use inline).
std::string y_str_printf(const char *format, ...) Y_GNUC_PRINTF(1, 2);
std::string y_str_vprintf(const char *format, va_list args);
inline std::vector<std::string> y_str_split(std::string_view text, std::string_view delimiter,
                                            int max_tokens = 0) {
  std::vector<std::string> parts;
  if (text.empty() || delimiter.empty()) {
    if (!text.empty()) parts.emplace_back(text);
    return parts;
  }
  size_t start = 0;
  while (max_tokens < 1 || parts.size() + 1 < static_cast<size_t>(max_tokens)) {
    size_t at = text.find(delimiter, start);
    if (at == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, at - start));
    start = at + delimiter.size();
  }
  parts.emplace_back(text.substr(start));
  return parts;
}
std::string y_str_join(std::span<const std::string> parts, std::string_view separator);
inline bool y_utf8_validate(std::string_view text) {
  // Most text is ASCII: eight bytes at a time while no byte is zero or has
  // its high bit set, the full check from the first word that does.
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word | ((word - ones) & ~word)) & highs) break;
  }
  return y_utf8_validate(text.data() + i, static_cast<yssize>(text.size() - i), nullptr);
}
std::string y_ascii_dtostring(double d);

// Owners for what the C functions above hand out.
using YCharPtr = YPtr<char, y_free>;
using YStrvPtr = YPtr<char *, y_strfreev>;
