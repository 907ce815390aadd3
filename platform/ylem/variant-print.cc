// The text form of values (the reverse of variant-parse.cc).
#include "ylem/log.h"
#include "ylem/variant.h"
#include "ylem/variant-private.h"
#include "ylem/variant-view.h"

#include <charconv>
#include <cstdlib>

using namespace ylem_variant;

namespace {

// The longest number passed here, a 64-bit one, takes 20 characters, so 32 bytes suffice and the
// error code needs no check. to_chars writes no nul, hence the end pointer.
template <typename T>
void append_number(std::string &out, T v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_double(std::string &out, double d) {
  // Only NaN differs from itself. Writing it by hand keeps its sign bit from showing as "-nan".
  if (d != d) {
    out += "nan";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest text that reads back exactly
  std::string_view s(buf, r.ptr - buf);
  out += s;
  // A whole number such as 5 comes out as "5", which would read as an integer, so it becomes
  // "5.0". "1e+20" is caught by its e and "inf" by its n; both stay as they are.
  if (s.find_first_of(".en") == std::string_view::npos) out += ".0";
}

void append_hex4(std::string &out, char prefix, uint32_t cp, int digits) {
  static const char hex[] = "0123456789abcdef";
  out += '\\';
  out += prefix;
  for (int i = digits - 1; i >= 0; i--) out += hex[(cp >> (4 * i)) & 0xF];
}

// Characters that print as themselves; the others are escaped.
bool printable(uint32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;
  if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF) return false;
  return true;
}

// Double quotes are used only when the text holds ' and no ", so that it's becomes "it's" with
// nothing to escape. With both kinds inside, single quotes are used and the ' is escaped.
void append_quoted(std::string &out, std::string_view s) {
  char quote =
      s.find('\'') != std::string_view::npos && s.find('"') == std::string_view::npos ? '"' : '\'';
  out += quote;
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const auto *end = p + s.size();
  while (p < end) {
    // Most text is plain: runs of it are copied in one piece.
    const auto *run = p;
    while (run < end && *run >= 0x20 && *run < 0x7F && *run != '\\' && *run != quote) run++;
    // After a run, control goes back to the loop test, as the run may have used up the text and *p
    // below must be in range.
    if (run != p) {
      out.append(reinterpret_cast<const char *>(p), run - p);
      p = run;
      continue;
    }
    unsigned char c = *p;
    switch (c) {
      case '\n':
        out += "\\n";
        p++;
        continue;
      case '\t':
        out += "\\t";
        p++;
        continue;
      case '\r':
        out += "\\r";
        p++;
        continue;
      case '\b':
        out += "\\b";
        p++;
        continue;
      case '\f':
        out += "\\f";
        p++;
        continue;
      case '\v':
        out += "\\v";
        p++;
        continue;
      case '\a':
        out += "\\a";
        p++;
        continue;
      case '\\':
        out += "\\\\";
        p++;
        continue;
      default: break;
    }
    if (c == static_cast<unsigned char>(quote)) {
      out += '\\';
      out += quote;
      p++;
      continue;
    }
    // Values hold valid UTF-8: decode one character.
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // The lead byte gives the number n of bytes that follow and the top bits of the character. For
    // C2 A0, n is 1 and cp starts as 2, then becomes (2 << 6) | 0x20 = 0xA0, which is printable.
    uint32_t cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
    for (int i = 1; i <= n && p + i < end; i++) cp = (cp << 6) | (p[i] & 0x3F);
    if (printable(cp)) {
      out.append(reinterpret_cast<const char *>(p), n + 1);
    } else if (cp <= 0xFFFF) {
      append_hex4(out, 'u', cp, 4);
    } else {
      append_hex4(out, 'U', cp, 8);
    }
    p += n + 1;
  }
  out += quote;
}

// "ay" prints as b'...' when it is a C string (one nul, at the end).
bool append_bytestring(std::string &out, const uint8_t *data, size_t n) {
  // These checks come before the first append, so a false return leaves out untouched and the
  // caller can print a list instead. A single nul byte passes and gives b''.
  if (n == 0 || data[n - 1] != 0 || std::memchr(data, 0, n - 1)) return false;
  out += "b'";
  for (size_t i = 0; i + 1 < n; i++) {
    uint8_t c = data[i];
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      // Three octal digits are written even for small values: byte 1 followed by the character 2
      // gives \0012, where a shorter \12 would be read as one byte.
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  out += '\'';
  return true;
}

void print(YVariant *v, bool annotate, std::string &out);

void print_maybe_content(YVariant *v, std::string &out) {
  YVariant *child = y_variant_get_maybe(v);
  if (!child) {
    out += "nothing";
    return;
  }
  // The word is needed only for a maybe inside a maybe: "just nothing" is a full outer value with
  // an empty inner one, while "nothing" is an empty outer one. An mi holding 5 prints as 5.
  if (child->type[0] == 'm') out += "just ";
  print(child, false, out);
  y_variant_unref(child);
}

// Numbers and booleans, from the bits the value holds.
void print_number(char c, uint64_t bits, bool annotate, std::string &out) {
  auto keyword = [&](const char *word) {
    if (annotate) {
      out += word;
      out += ' ';
    }
  };
  // The argument only names the type wanted. On the little-endian hosts the header insists on, the
  // low bytes of bits come first, so 0xFFFF read as yint16 gives -1.
  auto as = [bits]<typename T>(T) {
    T v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  switch (c) {
    case 'b': out += bits ? "true" : "false"; return;
    case 'y': {
      keyword("byte");
      char buf[8];
      std::snprintf(buf, sizeof buf, "0x%02x", static_cast<unsigned>(as(yuint8{})));
      out += buf;
      return;
    }
    case 'n':
      keyword("int16");
      append_number(out, as(yint16{}));
      return;
    case 'q':
      keyword("uint16");
      append_number(out, as(yuint16{}));
      return;
    case 'i': append_number(out, as(yint32{})); return;
    case 'u':
      keyword("uint32");
      append_number(out, as(yuint32{}));
      return;
    case 'x':
      keyword("int64");
      append_number(out, as(yint64{}));
      return;
    case 't':
      keyword("uint64");
      append_number(out, as(yuint64{}));
      return;
    case 'h':
      keyword("handle");
      append_number(out, as(yint32{}));
      return;
    case 'd': append_double(out, as(ydouble{})); return;
    default: return;
  }
}

void print_text(char c, std::string_view text, bool annotate, std::string &out) {
  if (annotate && c == 'o') out += "objectpath ";
  if (annotate && c == 'g') out += "signature ";
  append_quoted(out, text);
}

// The opening of an empty array, or of the element list.
bool open_array_text(std::string_view type, bool empty, bool annotate, std::string &out) {
  bool dict = type[1] == '{';
  if (empty) {
    // An empty array has no element to show its type, so the whole type goes in front, as in "@as
    // []". Returning false tells the caller that the text is complete, closing bracket included.
    if (annotate) out.append("@").append(type).append(" ");
    out += dict ? "{}" : "[]";
    return false;
  }
  out += dict ? '{' : '[';
  return true;
}

void print(YVariant *v, bool annotate, std::string &out) {
  char c = v->type[0];
  if (is_fixed_basic_char(c)) {
    print_number(c, v->bits, annotate, out);
    return;
  }
  switch (c) {
    case 's':
    case 'o':
    case 'g': print_text(c, v->text, annotate, out); return;
    case 'v': {
      out += '<';
      print(v->children[0], true, out);  // the text inside must carry its type
      out += '>';
      return;
    }
    case 'm':
      // The prefix gives the type of the whole maybe, as in "@mi 5", so the content is printed
      // without annotation.
      if (annotate) out += "@" + v->type + " ";
      print_maybe_content(v, out);
      return;
    case '(':
    case '{': {
      out += c;
      size_t n = y_variant_n_children(v);
      for (size_t i = 0; i < n; i++) {
        if (i) out += ", ";
        YVariant *child = y_variant_get_child_value(v, i);
        // Members can differ in type, so annotate is passed to each of them, unlike the elements
        // of an array.
        print(child, annotate, out);
        y_variant_unref(child);
      }
      // The comma marks a tuple of one member, "(5,)", which would otherwise look like a value in
      // parentheses.
      if (c == '(' && n == 1) out += ',';
      out += c == '(' ? ')' : '}';
      return;
    }
    default: break;
  }
  // Arrays.
  size_t n = y_variant_n_children(v);
  if (v->type == "ay" && n) {
    ysize count = 0;
    auto *data = static_cast<const uint8_t *>(y_variant_get_fixed_array(v, &count, 1));
    if (append_bytestring(out, data, count)) return;
  }
  bool dict = v->type[1] == '{';
  if (!open_array_text(v->type.view(), n == 0, annotate, out)) return;
  for (size_t i = 0; i < n; i++) {
    if (i) out += ", ";
    YVariant *child = y_variant_get_child_value(v, i);
    // The first element tells the element type; the others follow it.
    bool a = annotate && i == 0;
    // Entries are taken apart here because print() on the entry itself would give "{key, value}"
    // and not "key: value".
    if (dict) {
      YVariant *key = y_variant_get_child_value(child, 0);
      YVariant *value = y_variant_get_child_value(child, 1);
      print(key, a, out);
      out += ": ";
      print(value, a, out);
      y_variant_unref(key);
      y_variant_unref(value);
    } else {
      print(child, a, out);
    }
    y_variant_unref(child);
  }
  out += dict ? '}' : ']';
}

// A basic value from its bits or text.
void print_basic(char c, std::uint64_t bits, std::string_view text, bool annotate,
                 std::string &out) {
  if (is_fixed_basic_char(c))
    print_number(c, bits, annotate, out);
  else
    print_text(c, text, annotate, out);
}

// Prints basic values and arrays of them straight from the bytes, building no tree. It can return
// false after part of an array was appended, so the caller must cut out back.
bool print_view(const YVariantView &view, bool annotate, std::string &out) {
  std::uint64_t bits = 0;
  std::string_view text;
  if (view_basic(view, bits, text)) {
    print_basic(view.type[0], bits, text, annotate, out);
    return true;
  }
  // Byte arrays may print as byte strings: left to the tree printer.
  std::size_t pos, limit;
  if (view.type == "ay" || !view_open_basic_array(view, pos, limit)) return false;
  // False means that the empty array is already printed in full, which is a success here.
  if (!open_array_text(view.type, pos == limit, annotate, out)) return true;
  for (bool first = true; pos < limit; first = false) {
    if (!view_next_basic(view, pos, limit, bits, text)) return false;
    if (!first) out += ", ";
    // The first element tells the element type; the others follow it.
    print_basic(view.type[1], bits, text, annotate && first, out);
  }
  out += ']';
  return true;
}

}  // namespace

bool y_variant_view_print(const YVariantView &view, bool type_annotate, std::string &out) {
  // The old length is kept so that a failed view leaves the earlier text as it was, ready for
  // another way of printing.
  std::size_t mark = out.size();
  if (print_view(view, type_annotate, out)) return true;
  out.resize(mark);
  return false;
}

std::string y_variant_print_string(YVariant *value, bool type_annotate) {
  std::string out;
  y_return_val_if_fail(value != nullptr, out);
  print(value, type_annotate, out);
  return out;
}

ychar *y_variant_print(YVariant *value, yboolean type_annotate) {
  y_return_val_if_fail(value != nullptr, nullptr);
  return strdup(y_variant_print_string(value, type_annotate).c_str());
}
