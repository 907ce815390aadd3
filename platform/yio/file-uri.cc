// Files named by command-line arguments or URIs, and their file: URIs, for
// the applications that are opened with files.
#include "yio/file-uri.h"

#include <utility>

#include "ylem/log.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"

namespace {

// The first call registers both types, whichever is asked for, and the static locals keep it to
// once.
YType file_type(bool native) {
  static const YType local = [] {
    y_type_ensure(Y_TYPE_OBJECT);
    return y_type_register_static(Y_TYPE_OBJECT, "YLocalFile");
  }();
  static const YType other = y_type_register_static(Y_TYPE_OBJECT, "YUriFile");
  return native ? local : other;
}

// What a path segment may hold unescaped: the unreserved characters, the
// sub-delimiters, ':' and '@', and '/' between segments.
bool allowed_in_uri_path(unsigned char c) {
  if (y_ascii_isalnum(static_cast<char>(c))) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/': return true;
    default: return false;
  }
}

// Takes an unsigned char because a negative char would index before the table. 0xC3 gives "%C3".
void append_escaped(std::string &out, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[c >> 4];
  out += hex[c & 0xf];
}

// A URI as written, except that bytes outside valid UTF-8 sequences (which
// no URI or string on the bus may hold) become %XX.
std::string uri_text(const char *uri) {
  std::string out;
  const char *p = uri;
  while (*p) {
    const char *end;
    // On failure, end points at the first byte that is not part of a valid sequence.
    if (y_utf8_validate(p, -1, &end)) {
      out += p;
      break;
    }
    out.append(p, static_cast<size_t>(end - p));
    append_escaped(out, static_cast<unsigned char>(*end));
    // Skips only the one bad byte and validates again from the next. In "\xff\xc3(" first 0xFF and
    // then 0xC3 is escaped, while '(' is kept.
    p = end + 1;
  }
  return out;
}

std::string absolute_path(const char *path, const char *cwd) {
  char *canonical = y_canonicalize_filename(path, cwd);
  std::string result = canonical;
  y_free(canonical);
  return result;
}

}  // namespace

YFile::YFile(std::string text, bool native)
    : YObjectBase(file_type(native)), text_(std::move(text)), native_(native) {}

YFile *YFile::for_path(std::string path) { return new YFile(std::move(path), true); }
YFile *YFile::for_uri(std::string uri) { return new YFile(uri_text(uri.c_str()), false); }

std::string YFile::uri() const { return native_ ? y_filename_to_uri_string(text_) : text_; }

std::string y_filename_to_uri_string(const std::string &absolute_path) {
  std::string uri = "file://";
  uri.reserve(uri.size() + absolute_path.size());
  for (char ch : absolute_path) {
    auto c = static_cast<unsigned char>(ch);
    // '%' is not in the allowed set, so "100%" becomes "100%25" and a literal percent sign cannot
    // be read as an escape.
    if (allowed_in_uri_path(c)) {
      uri += ch;
    } else {
      append_escaped(uri, c);
    }
  }
  return uri;
}

yboolean y_uri_has_scheme(const char *text) {
  y_return_val_if_fail(text != nullptr, FALSE);
  // Also turns away empty text, whose first byte is the terminator, and names such as "1abc:def".
  if (!y_ascii_isalpha(text[0])) return FALSE;
  const char *p = text + 1;
  while (y_ascii_isalnum(*p) || *p == '+' || *p == '-' || *p == '.') p++;
  return *p == ':';
}

YFile *y_file_new_for_uri(const char *uri) {
  y_return_val_if_fail(uri != nullptr, nullptr);
  return YFile::for_uri(uri);
}

YFile *y_file_new_for_commandline_arg(const char *arg) {
  return y_file_new_for_commandline_arg_and_cwd(arg, nullptr);
}

YFile *y_file_new_for_commandline_arg_and_cwd(const char *arg, const char *cwd) {
  y_return_val_if_fail(arg != nullptr, nullptr);
  // A relative name with an early colon counts as a URI: "a:b" does, while "./a:b" is a path
  // because '.' is not a letter.
  if (!y_path_is_absolute(arg) && y_uri_has_scheme(arg)) return YFile::for_uri(arg);
  return YFile::for_path(absolute_path(arg, cwd));
}

char *y_file_get_uri(YFile *file) {
  y_return_val_if_fail(file != nullptr, nullptr);
  return y_strdup(file->uri().c_str());
}

char *y_file_get_path(YFile *file) {
  y_return_val_if_fail(file != nullptr, nullptr);
  return file->is_native() ? y_strdup(file->path().c_str()) : nullptr;
}
