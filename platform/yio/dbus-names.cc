// Validity of bus names, object paths, interface and member names and
// signatures, as the wire protocol limits them.
#include "yio/dbus-names.h"

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kMaxNameLength = 255;
// The wire format limits array and struct nesting to 32 levels each.
constexpr int kMaxNesting = 32;
constexpr size_t kMaxSignatureLength = 255;

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_char(char c) { return is_alpha(c) || is_digit(c) || c == '_'; }

// Elements separated by '.', at least two, none empty. allow_hyphen and
// allow_leading_digit differ between interface names, well-known and
// unique bus names.
bool is_dotted_name(std::string_view s, bool allow_hyphen, bool allow_leading_digit) {
  if (s.empty() || s.size() > kMaxNameLength) return false;
  int elements = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (i < s.size() && s[i] != '.') {
      char c = s[i];
      bool ok = is_name_char(c) || (allow_hyphen && c == '-');
      if (!ok) return false;
      // Only the first character of an element is restricted: "org.a1" passes where "org.1a" does
      // not.
      if (i == start && is_digit(c) && !allow_leading_digit) return false;
      ++i;
    }
    if (i == start) return false;
    ++elements;
    if (i == s.size()) break;
    ++i;  // the dot; a trailing dot leaves an empty element
    if (i == s.size()) return false;
  }
  return elements >= 2;
}

// strchr also matches the terminating null, hence the second test. 'v' is left out because a
// variant cannot be a dictionary key.
bool is_basic_code(char c) { return strchr("ybnqiuxtdhsog", c) != nullptr && c != '\0'; }

// Consumes one complete type at s[pos]; false if none is there.
bool scan_complete_type(std::string_view s, size_t &pos, int arrays, int structs) {
  // On success pos is just past the type; after a failure it has no useful value. In "a{sv}" the
  // key is at 2, the recursive call takes the value at 3, and pos ends at 5.
  if (pos >= s.size()) return false;
  char c = s[pos];
  if (is_basic_code(c) || c == 'v') {
    ++pos;
    return true;
  }
  if (c == 'a') {
    if (arrays + 1 > kMaxNesting) return false;
    ++pos;
    // A dictionary entry is accepted only here, directly after 'a', so "{sv}" alone fails.
    if (pos < s.size() && s[pos] == '{') {
      ++pos;
      if (pos >= s.size() || !is_basic_code(s[pos])) return false;
      ++pos;
      if (!scan_complete_type(s, pos, arrays + 1, structs + 1)) return false;
      if (pos >= s.size() || s[pos] != '}') return false;
      ++pos;
      return true;
    }
    return scan_complete_type(s, pos, arrays + 1, structs);
  }
  if (c == '(') {
    if (structs + 1 > kMaxNesting) return false;
    ++pos;
    int members = 0;
    while (pos < s.size() && s[pos] != ')') {
      if (!scan_complete_type(s, pos, arrays, structs + 1)) return false;
      ++members;
    }
    // Rejects both an unclosed struct and the empty "()".
    if (pos >= s.size() || members == 0) return false;
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

yboolean y_dbus_is_unique_name(const char *string) {
  if (!string || string[0] != ':') return FALSE;
  // Counts the colon too; the scanner sees the string without it and would let 256 characters
  // through.
  if (strlen(string) > kMaxNameLength) return FALSE;
  return is_dotted_name(std::string_view(string + 1), true, true);
}

yboolean y_dbus_is_name(const char *string) {
  if (!string) return FALSE;
  if (string[0] == ':') return y_dbus_is_unique_name(string);
  return is_dotted_name(string, true, false);
}

yboolean y_dbus_is_interface_name(const char *string) {
  return string && is_dotted_name(string, false, false);
}

yboolean y_dbus_is_member_name(const char *string) {
  if (!string || !string[0] || strlen(string) > kMaxNameLength) return FALSE;
  if (is_digit(string[0])) return FALSE;
  for (const char *p = string; *p; ++p)
    if (!is_name_char(*p)) return FALSE;
  return TRUE;
}

yboolean y_dbus_is_single_type_signature(const char *string) {
  if (!string) return FALSE;
  std::string_view s(string);
  if (s.size() > kMaxSignatureLength) return FALSE;
  size_t pos = 0;
  // The whole string must be used up: "ss" scans one type, stops at 1 of 2 and fails.
  return scan_complete_type(s, pos, 0, 0) && pos == s.size();
}
