// Memory, string and string-vector helpers, locale-independent ASCII and
// number conversion, and UTF-8 validation.
#include "ylem/strfuncs.h"

#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "ylem/log.h"
#include "ylem/oom.h"

namespace {

// Allocates C strings and null-terminated string vectors, compares and edits them, converts
// numbers in the C locale and validates UTF-8. Failed allocations end in out_of_memory, which
// never returns, so callers of these allocators have no failure to test for. Most heap strings are
// built by dup_view, and vectors are arrays of separately allocated strings closed by a null
// pointer, the shape y_strfreev walks to free them. The C functions for splitting and for writing
// doubles wrap the C++ ones, while y_str_vprintf wraps y_strdup_vprintf.
[[noreturn]] void out_of_memory(size_t n) { y_out_of_memory(n); }

// The function-local static is initialized once even if several threads arrive together, and the
// locale object is kept until the process ends.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

size_t checked_product(size_t a, size_t b) {
  size_t r;
  if (__builtin_mul_overflow(a, b, &r)) {
    fprintf(stderr, "ylem: overflow allocating %zu*%zu bytes\n", a, b);
    abort();
  }
  return r;
}

// The extra byte for the terminator means the size is never zero, so an empty view gives a real ""
// and not the null that y_malloc(0) returns.
char *dup_view(std::string_view s) {
  auto *out = static_cast<char *>(y_malloc(s.size() + 1));
  memcpy(out, s.data(), s.size());
  out[s.size()] = '\0';
  return out;
}

}  // namespace

void *y_malloc(size_t n_bytes) {
  if (n_bytes == 0) return nullptr;
  void *p = malloc(n_bytes);
  if (!p) out_of_memory(n_bytes);
  return p;
}

void *y_malloc0(size_t n_bytes) {
  if (n_bytes == 0) return nullptr;
  void *p = calloc(1, n_bytes);
  if (!p) out_of_memory(n_bytes);
  return p;
}

void *y_realloc(void *mem, size_t n_bytes) {
  // Size zero is settled here, matching y_malloc(0), because what realloc does with it varies
  // between C libraries.
  if (n_bytes == 0) {
    free(mem);
    return nullptr;
  }
  void *p = realloc(mem, n_bytes);
  if (!p) out_of_memory(n_bytes);
  return p;
}

void *y_malloc_n(size_t n_blocks, size_t n_block_bytes) {
  return y_malloc(checked_product(n_blocks, n_block_bytes));
}

void *y_malloc0_n(size_t n_blocks, size_t n_block_bytes) {
  return y_malloc0(checked_product(n_blocks, n_block_bytes));
}

void y_free(void *mem) { free(mem); }

char *y_strdup(const char *str) { return str ? dup_view(str) : nullptr; }

char *y_strndup(const char *str, size_t n) {
  if (!str) return nullptr;
  // strnlen looks at no more than n bytes, so str needs no terminator if it holds at least n.
  return dup_view(std::string_view(str, strnlen(str, n)));
}

char *y_strdup_vprintf(const char *format, va_list args) {
  char *out = nullptr;
  // The size vasprintf wanted is not known here, hence the 0.
  if (vasprintf(&out, format, args) < 0) out_of_memory(0);
  return out;
}

char *y_strdup_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *out = y_strdup_vprintf(format, args);
  va_end(args);
  return out;
}

int y_strcmp0(const char *a, const char *b) {
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  return strcmp(a, b);
}

char **y_strsplit(const char *text, const char *delimiter, int max_tokens) {
  y_return_val_if_fail(text != nullptr, nullptr);
  y_return_val_if_fail(delimiter != nullptr && *delimiter, nullptr);
  std::vector<std::string> parts = y_str_split(text, delimiter, max_tokens);
  // The extra slot holds the closing null, so an empty text gives a vector with no strings, not a
  // null pointer.
  auto **out = static_cast<char **>(y_malloc_n(parts.size() + 1, sizeof(char *)));
  for (size_t i = 0; i < parts.size(); ++i) out[i] = dup_view(parts[i]);
  out[parts.size()] = nullptr;
  return out;
}

char *y_strjoinv(const char *separator, char **str_array) {
  if (!str_array) return nullptr;
  std::string out;
  for (char **p = str_array; *p; ++p) {
    if (p != str_array && separator) out += separator;
    out += *p;
  }
  return dup_view(out);
}

char **y_strdupv(char **str_array) {
  if (!str_array) return nullptr;
  yuint n = y_strv_length(str_array);
  auto **out = static_cast<char **>(y_malloc_n(n + 1, sizeof(char *)));
  for (yuint i = 0; i < n; ++i) out[i] = y_strdup(str_array[i]);
  out[n] = nullptr;
  return out;
}

void y_strfreev(char **str_array) {
  if (!str_array) return;
  for (char **p = str_array; *p; ++p) free(*p);
  free(str_array);
}

yuint y_strv_length(char **str_array) {
  yuint n = 0;
  if (str_array)
    while (str_array[n]) ++n;
  return n;
}

yboolean y_str_has_prefix(const char *str, const char *prefix) {
  if (!str || !prefix) return FALSE;
  return strncmp(str, prefix, strlen(prefix)) == 0;
}

yboolean y_str_has_suffix(const char *str, const char *suffix) {
  if (!str || !suffix) return FALSE;
  size_t n = strlen(str), m = strlen(suffix);
  // The length test must come first, or str + n - m would point before the string: "xml" against
  // ".xml" has n 3 and m 4.
  return m <= n && memcmp(str + n - m, suffix, m) == 0;
}

char *y_strchug(char *str) {
  if (!str) return nullptr;
  char *p = str;
  while (*p && y_ascii_isspace(*p)) ++p;
  // The regions overlap, so memcpy would not do; the + 1 moves the terminator too. The text shifts
  // instead of the pointer, so the caller can still free str.
  memmove(str, p, strlen(p) + 1);
  return str;
}

char *y_strchomp(char *str) {
  if (!str) return nullptr;
  size_t n = strlen(str);
  while (n > 0 && y_ascii_isspace(str[n - 1])) str[--n] = '\0';
  return str;
}

const char *y_strerror(int errnum) {
  // Interned per number so callers may keep the pointer and threads may share it.
  static std::mutex lock;
  // The map is never destroyed and entries are never erased. Rehashing does not move its nodes, so
  // a pointer handed out earlier stays valid as the map grows.
  static auto *texts = new std::unordered_map<int, std::string>;
  int saved = errno;
  std::lock_guard<std::mutex> guard(lock);
  auto it = texts->find(errnum);
  if (it == texts->end()) {
    char buf[256];
    // The GNU form returns a pointer that may or may not be buf, so the text is copied into the
    // map before buf goes out of scope.
    const char *text = strerror_r(errnum, buf, sizeof buf);
    it = texts->emplace(errnum, text ? text : "Unknown error").first;
  }
  errno = saved;
  return it->second.c_str();
}

int y_fprintf(FILE *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = vfprintf(file, format, args);
  va_end(args);
  return n;
}

int y_ascii_strncasecmp(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(y_ascii_tolower(a[i]));
    int cb = static_cast<unsigned char>(y_ascii_tolower(b[i]));
    // The ca == 0 test stops at a common end with result 0, before reading past the terminators.
    // The unsigned casts make bytes above 0x7f sort after ASCII.
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

yint64 y_ascii_strtoll(const char *nptr, char **endptr, yuint base) {
  return strtoll_l(nptr, endptr, static_cast<int>(base), c_locale());
}

double y_ascii_strtod(const char *nptr, char **endptr) {
  return strtod_l(nptr, endptr, c_locale());
}

char *y_ascii_dtostr(char *buffer, int buf_len, double d) {
  if (!buffer || buf_len <= 0) return buffer;
  std::string text = y_ascii_dtostring(d);
  // Cuts the text to leave room for the terminator: with buf_len 4, "-2.5" is stored as "-2.".
  size_t n = std::min(text.size(), static_cast<size_t>(buf_len - 1));
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

yboolean y_utf8_validate(const char *str, yssize max_len, const char **end) {
  const auto *p = reinterpret_cast<const unsigned char *>(str);
  // A null limit means that the zero byte ends the text.
  const unsigned char *limit = max_len < 0 ? nullptr : p + max_len;
  bool ok = true;
  while (limit ? p < limit : *p) {
    unsigned c = *p;
    if (c == 0) {  // only reachable with an explicit length
      ok = false;
      break;
    }
    int extra;
    // min is the smallest code point that needs a sequence of this length; anything lower is an
    // overlong form.
    unsigned cp, min;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      extra = 1, cp = c & 0x1f, min = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
      extra = 2, cp = c & 0x0f, min = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      ok = false;
      break;
    }
    // The lead byte and all extra bytes must lie before limit, which keeps the loop below from
    // reading past it.
    if (limit && limit - p <= extra) {
      ok = false;
      break;
    }
    int i = 1;
    for (; i <= extra; ++i) {
      // Without a limit, this also catches truncation, since the terminating zero is not a
      // continuation byte.
      if ((p[i] & 0xc0) != 0x80) break;
      // Each continuation byte adds six bits: c3 a9 starts with 3 and gives 3 * 64 + 0x29 = 0xe9.
      cp = (cp << 6) | (p[i] & 0x3f);
    }
    if (i <= extra || cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
      ok = false;
      break;
    }
    p += extra + 1;
  }
  // p moves only past complete valid sequences, so after a failure it points at the first byte of
  // the bad one.
  if (end) *end = reinterpret_cast<const char *>(p);
  return ok;
}

std::string y_str_vprintf(const char *format, va_list args) {
  char *raw = y_strdup_vprintf(format, args);
  std::string out = raw;
  free(raw);
  return out;
}

std::string y_str_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = y_str_vprintf(format, args);
  va_end(args);
  return out;
}

std::string y_str_join(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string y_ascii_dtostring(double d) {
  // Shortest digits that read back exactly; plain decimals for exponents
  // -4 to 15 (100000, 0.0001), scientific notation beyond (1e+16, 1e-05).
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (sci.ec != std::errc()) return "nan";
  std::string text(buf, sci.ptr);
  size_t e = text.find('e');
  if (e == std::string::npos) return text;  // inf, nan
  // atoi takes the sign and leading zeros: 100000 prints first as "1e+05", giving 5, so it is
  // printed again in fixed form.
  int exponent = atoi(text.c_str() + e + 1);
  if (exponent < -4 || exponent >= 16) return text;
  auto fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  if (fixed.ec != std::errc()) return text;
  return std::string(buf, fixed.ptr);
}
