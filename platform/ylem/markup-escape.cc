// XML escaping of text and of printf arguments.
#include "ylem/log.h"
#include "ylem/markup.h"
#include "ylem/oom.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// Writes the code in hex, so 0x1f becomes &#x1f;. Even eight hex digits need only 13 bytes with
// the NUL.
void append_reference(std::string &out, unsigned code) {
  char buf[16];
  snprintf(buf, sizeof buf, "&#x%x;", code);
  out += buf;
}

// Appends to out rather than replacing it, which lets the printf path add one converted argument
// at a time. Bytes that match no rule below are copied as they are, other UTF-8 sequences
// included.
void escape_into(std::string &out, const char *text, size_t len) {
  const auto *s = reinterpret_cast<const unsigned char *>(text);
  for (size_t i = 0; i < len; i++) {
    unsigned char c = s[i];
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '\'': out += "&apos;"; continue;
      case '"': out += "&quot;"; continue;
      case '\t':
      case '\n':
      case '\r': out += static_cast<char>(c); continue;
      default: break;
    }
    if (c == 0) continue;  // XML cannot carry NUL in any form
    if (c < 0x20 || c == 0x7f) {
      append_reference(out, c);
    } else if (c == 0xc2 && i + 1 < len && s[i + 1] >= 0x80 && s[i + 1] <= 0x9f) {
      // The C1 control characters U+0080..U+009F.
      append_reference(out, s[i + 1]);
      // In these two-byte sequences the second byte equals the code point: c2 85 decodes to 2 << 6
      // | 5, which is 0x85. Skipping it keeps it from being copied as well.
      i++;
    } else {
      out += static_cast<char>(c);
    }
  }
}

// The result comes from malloc, so callers release it with free. The extra byte takes the NUL that
// std::string keeps behind its data.
char *to_malloced(const std::string &s) {
  char *p = static_cast<char *>(malloc(s.size() + 1));
  if (!p) y_out_of_memory(s.size() + 1);
  memcpy(p, s.data(), s.size() + 1);
  return p;
}

// Formats one value by a spec that holds exactly one conversion, then escapes the result. T must
// be the type that conversion reads, since value travels on through snprintf's variable arguments.
template <typename T>
void format_one(std::string &out, const std::string &spec, T value) {
  char small[128];
  int n = snprintf(small, sizeof small, spec.c_str(), value);
  // A failed conversion, such as a wide character the locale cannot encode, adds nothing.
  if (n < 0) return;
  // snprintf returns the full length without the NUL, so 127 characters fit in small while 128
  // need the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    escape_into(out, small, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  snprintf(big.data(), big.size(), spec.c_str(), value);
  escape_into(out, big.data(), static_cast<size_t>(n));
}

}  // namespace

char *y_markup_escape_text(const char *text, yssize text_len) {
  y_return_val_if_fail(text != nullptr || text_len == 0, nullptr);
  size_t len = text_len < 0 ? strlen(text) : static_cast<size_t>(text_len);
  std::string out;
  out.reserve(len);
  escape_into(out, text ? text : "", len);
  return to_malloced(out);
}

char *y_markup_printf_escaped(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *out = y_markup_vprintf_escaped(format, args);
  va_end(args);
  return out;
}

// Walks the format once, formatting each conversion on its own so that its
// output alone is escaped. Positional arguments ("%1$s") are not supported.
char *y_markup_vprintf_escaped(const char *format, va_list args) {
  y_return_val_if_fail(format != nullptr, nullptr);
  va_list ap;
  // Arguments are read from a copy; the caller's args stays where it was, and the caller still
  // ends it itself.
  va_copy(ap, args);
  std::string out;
  const char *p = format;
  bool ok = true;
  while (*p && ok) {
    if (*p != '%') {
      // Text of the format itself is the caller's markup and goes out unescaped.
      out += *p++;
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      out += '%';
      p++;
      continue;
    }
    std::string spec = "%";
    while (*p && strchr("-+ #0'", *p)) spec += *p++;
    // Reads a width or a precision. A star takes its int from ap at once, which keeps the C order
    // of width, precision, value, and is written into the spec as digits: %*d with 4 and 9 formats
    // 9 by %4d.
    auto number = [&]() {
      if (*p == '*') {
        spec += std::to_string(va_arg(ap, int));
        p++;
      } else {
        while (*p >= '0' && *p <= '9') spec += *p++;
      }
    };
    number();
    if (*p == '.') {
      spec += *p++;
      number();
    }
    // A positional argument ends the walk, and the text built so far is returned through the
    // failed check at the end.
    if (*p == '$') {
      ok = false;
      break;
    }
    std::string length;
    while (*p && strchr("hlLqjzt", *p)) length += *p++;
    char conv = *p;
    if (!conv) {
      // The format ended inside a conversion, so the unfinished piece is kept as literal text:
      // "50%" stays "50%".
      out.append(start);
      break;
    }
    p++;
    spec += length;
    spec += conv;
    switch (conv) {
      case 'd':
      case 'i':
        // The type read must match what the caller passed, or the arguments after it would be read
        // wrongly. char and short arrive promoted to int, and snprintf narrows them again by the
        // hh or h in the spec.
        if (length == "hh")
          format_one(out, spec, va_arg(ap, int));
        else if (length == "h")
          format_one(out, spec, va_arg(ap, int));
        else if (length == "l")
          format_one(out, spec, va_arg(ap, long));
        else if (length == "ll" || length == "q")
          format_one(out, spec, va_arg(ap, long long));
        else if (length == "j")
          format_one(out, spec, va_arg(ap, intmax_t));
        else if (length == "z")
          format_one(out, spec, va_arg(ap, ssize_t));
        else if (length == "t")
          format_one(out, spec, va_arg(ap, ptrdiff_t));
        else
          format_one(out, spec, va_arg(ap, int));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (length == "l")
          format_one(out, spec, va_arg(ap, unsigned long));
        else if (length == "ll" || length == "q")
          format_one(out, spec, va_arg(ap, unsigned long long));
        else if (length == "j")
          format_one(out, spec, va_arg(ap, uintmax_t));
        else if (length == "z")
          format_one(out, spec, va_arg(ap, size_t));
        else if (length == "t")
          format_one(out, spec, va_arg(ap, ptrdiff_t));
        else
          format_one(out, spec, va_arg(ap, unsigned));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == "L")
          format_one(out, spec, va_arg(ap, long double));
        else
          format_one(out, spec, va_arg(ap, double));
        break;
      case 'c':
        if (length == "l")
          format_one(out, spec, va_arg(ap, wint_t));
        else
          format_one(out, spec, va_arg(ap, int));
        break;
      case 'C': format_one(out, spec, va_arg(ap, wint_t)); break;
      case 's':
        if (length == "l") {
          const wchar_t *w = va_arg(ap, const wchar_t *);
          format_one(out, spec, w ? w : L"(null)");
        } else {
          const char *s = va_arg(ap, const char *);
          // A null string prints as (null) and never reaches snprintf as a null pointer.
          format_one(out, spec, s ? s : "(null)");
        }
        break;
      case 'S': {
        const wchar_t *w = va_arg(ap, const wchar_t *);
        format_one(out, spec, w ? w : L"(null)");
        break;
      }
      case 'p': format_one(out, spec, va_arg(ap, void *)); break;
      // Writing through a pointer from a format has no place in text output.
      case 'n': (void)va_arg(ap, void *); break;
      // An unknown conversion does not tell the type of its argument, so the rest of the list
      // cannot be read.
      default: ok = false; break;
    }
  }
  va_end(ap);
  y_return_val_if_fail(ok, to_malloced(out));
  return to_malloced(out);
}
