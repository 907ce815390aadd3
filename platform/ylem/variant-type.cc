// Variant types as type strings: checks, sizes and the parts of container types.
#include "ylem/variant-type.h"

#include "ylem/log.h"
#include "ylem/variant-private.h"

#include <cstdlib>
#include <cstring>

namespace ylem_variant {

// Measures, checks, compares and takes apart variant types directly on their type strings, with no
// parsed form kept. scan_type is the base: it returns the length of the one complete type at the
// start of a string, or 0 if there is none. A YVariantType pointer is simply a pointer to such
// characters and may lie inside a longer string, so view rescans to find where the type ends.
// Element, member, key and value accessors return pointers into the parent's string, which must
// outlive them, while new, copy and dup allocate.
size_t scan_type(std::string_view s, int depth) {
  // The zero passes up through all enclosing calls, so one level too deep invalidates the whole
  // type. The check also bounds the recursion.
  if (s.empty() || depth > Y_VARIANT_MAX_RECURSION_DEPTH) return 0;
  char c = s[0];
  if (is_basic_char(c) || c == 'v' || c == '*' || c == 'r') return 1;
  if (c == 'a' || c == 'm') {
    size_t n = scan_type(s.substr(1), depth + 1);
    // A failed element must stay 0 and not become 1: "a" alone is no type, while "as" scans 1 and
    // returns 2.
    return n ? n + 1 : 0;
  }
  if (c == '(') {
    size_t i = 1;
    while (i < s.size() && s[i] != ')') {
      size_t n = scan_type(s.substr(i), depth + 1);
      if (!n) return 0;
      i += n;
    }
    // Running out of text before ')' is a failure. For "(is)" the loop stops at i = 3 and the
    // result is 4; "()" gives 2.
    return i < s.size() ? i + 1 : 0;
  }
  if (c == '{') {
    // The key is exactly one basic character and exactly one value type follows. "{si}" returns 4,
    // but "{sii}" finds 'i' where '}' must be and returns 0.
    if (s.size() < 2 || !is_basic_char(s[1])) return 0;
    size_t n = scan_type(s.substr(2), depth + 1);
    if (!n) return 0;
    size_t i = 2 + n;
    return i < s.size() && s[i] == '}' ? i + 1 : 0;
  }
  return 0;
}

// Starts at 1 to skip the opening bracket, so "(ia{sv})" yields "i" and "a{sv}". The views point
// into the caller's string and are valid only as long as it is.
std::vector<std::string_view> member_types(std::string_view type) {
  std::vector<std::string_view> out;
  size_t i = 1;
  while (i < type.size() && type[i] != ')' && type[i] != '}') {
    size_t n = scan_type(type.substr(i));
    // A zero length would never advance i, so the loop has to stop here.
    if (!n) break;
    out.push_back(type.substr(i, n));
    i += n;
  }
  return out;
}

Layout layout_of(std::string_view type) {
  Layout l;
  char c = type.empty() ? 0 : type[0];
  if (is_fixed_basic_char(c)) {
    l.alignment = l.size = basic_size(c);
    l.fixed = true;
  } else if (c == 's' || c == 'o') {
    l.alignment = 4;
  } else if (c == 'g' || c == 'v') {
    l.alignment = 1;
  } else if (c == 'a' || c == 'm') {
    l.alignment = 4;
  } else if (c == '(' || c == '{') {
    auto members = member_types(type);
    if (members.empty()) {
      l.fixed = true;  // the unit tuple: no bytes, no alignment
      return l;
    }
    l.alignment = 8;
    l.fixed = true;
    size_t offset = 0;
    for (auto m : members) {
      Layout ml = layout_of(m);
      // One member of variable size makes the whole container variable, and its size is then left
      // unset.
      if (!ml.fixed) {
        l.fixed = false;
        break;
      }
      // Padding goes before a member but not after the last. If 'i' takes 4 bytes and 'y' 1,
      // "(yi)" ends at 8 and "(iy)" at 5, although both align to 8.
      offset = align_up(offset, ml.alignment) + ml.size;
    }
    if (l.fixed) l.size = offset;
  }
  return l;
}

}  // namespace ylem_variant

using namespace ylem_variant;

namespace {

std::string_view view(const YVariantType *type) {
  const char *s = reinterpret_cast<const char *>(type);
  // One complete type; a valid type is never longer than its nul-terminated text.
  size_t n = scan_type(std::string_view(s, std::strlen(s)));
  return std::string_view(s, n);
}

// The view may be cut from a longer string, so the terminator is written explicitly. The buffer
// comes from malloc and must be released with free.
YVariantType *owned(std::string_view s) {
  char *out = static_cast<char *>(std::malloc(s.size() + 1));
  std::memcpy(out, s.data(), s.size());
  out[s.size()] = 0;
  return reinterpret_cast<YVariantType *>(out);
}

// Wildcards can sit at any depth, as in "a{s*}", so the whole string is searched.
bool is_definite(std::string_view s) { return s.find_first_of("*?r") == std::string_view::npos; }

bool subtype(std::string_view t, std::string_view super) {
  if (super.empty() || t.empty()) return false;
  char s = super[0], c = t[0];
  // The wildcards must be tried before the characters are compared, since "*" accepts types that
  // start differently. "ai" under "a*" matches 'a' first, then recurses to "i" under "*".
  if (s == '*') return true;
  if (s == '?') return is_basic_char(c);
  if (s == 'r') return c == '(' || c == 'r';
  if (s != c) return false;
  if (c == 'a' || c == 'm') return subtype(t.substr(1), super.substr(1));
  if (c == '(' || c == '{') {
    auto a = member_types(t), b = member_types(super);
    // Without equal counts the loop could read past the end of b, and "(ii)" would be compared
    // with "(i)".
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
      if (!subtype(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view y_variant_type_view(const YVariantType *type) { return view(type); }

yboolean y_variant_type_string_is_valid(const ychar *type_string) {
  y_return_val_if_fail(type_string != nullptr, FALSE);
  std::string_view s(type_string);
  // The scan must cover the whole string: "ii" starts with a valid type of length 1 but has length
  // 2, so it is rejected.
  return !s.empty() && scan_type(s) == s.size();
}

// Accepts a valid type at the start and ignores what follows; endptr then points just past it. On
// failure endptr is left untouched.
yboolean y_variant_type_string_scan(const ychar *string, const ychar *limit, const ychar **endptr) {
  y_return_val_if_fail(string != nullptr, FALSE);
  size_t len = limit ? static_cast<size_t>(limit - string) : std::strlen(string);
  // The text may end before the limit, so the scan stops at whichever comes first.
  if (limit) len = strnlen(string, len);
  size_t n = scan_type(std::string_view(string, len));
  if (!n) return FALSE;
  if (endptr) *endptr = string + n;
  return TRUE;
}

YVariantType *y_variant_type_new(const ychar *type_string) {
  y_return_val_if_fail(type_string != nullptr && y_variant_type_string_is_valid(type_string),
                       nullptr);
  return owned(type_string);
}

YVariantType *y_variant_type_copy(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, nullptr);
  return owned(view(type));
}

void y_variant_type_free(YVariantType *type) { std::free(type); }

// The string is not cut at the end of the type: the key of "{sv}" reads as "sv}". Use it together
// with y_variant_type_get_string_length, or take a duplicate.
const ychar *y_variant_type_peek_string(const YVariantType *type) {
  return reinterpret_cast<const char *>(type);
}

ysize y_variant_type_get_string_length(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, 0);
  return view(type).size();
}

ychar *y_variant_type_dup_string(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, nullptr);
  return reinterpret_cast<char *>(owned(view(type)));
}

// Compares only the types' own characters, so the "i" inside "(is)" equals a separate "i".
yboolean y_variant_type_equal(const YVariantType *a, const YVariantType *b) {
  y_return_val_if_fail(a != nullptr && b != nullptr, FALSE);
  return view(a) == view(b);
}

yboolean y_variant_type_is_definite(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, FALSE);
  return is_definite(view(type));
}

namespace {

// The first character alone settles the kind of type, so the checks below need no scan.
char class_of(const YVariantType *type) { return y_variant_type_peek_string(type)[0]; }

}  // namespace

yboolean y_variant_type_is_basic(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, FALSE);
  return is_basic_char(class_of(type));
}

yboolean y_variant_type_is_maybe(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, FALSE);
  return class_of(type) == 'm';
}

yboolean y_variant_type_is_array(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, FALSE);
  return class_of(type) == 'a';
}

yboolean y_variant_type_is_dict_entry(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, FALSE);
  return class_of(type) == '{';
}

yboolean y_variant_type_is_subtype_of(const YVariantType *type, const YVariantType *supertype) {
  y_return_val_if_fail(type != nullptr && supertype != nullptr, FALSE);
  return subtype(view(type), view(supertype));
}

const YVariantType *y_variant_type_element(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, nullptr);
  const char *s = y_variant_type_peek_string(type);
  y_return_val_if_fail(s[0] == 'a' || s[0] == 'm', nullptr);
  return Y_VARIANT_TYPE(s + 1);
}

const YVariantType *y_variant_type_first(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, nullptr);
  const char *s = y_variant_type_peek_string(type);
  y_return_val_if_fail(s[0] == '(' || s[0] == '{', nullptr);
  // The unit tuple has no first member. A dictionary entry always has its key here.
  if (s[1] == ')') return nullptr;
  return Y_VARIANT_TYPE(s + 1);
}

const YVariantType *y_variant_type_next(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, nullptr);
  const char *s = y_variant_type_peek_string(type);
  size_t n = view(type).size();
  // The character after this type tells whether a sibling follows. In "(is)", 's' comes after "i"
  // and is returned, while ')' after "s" ends the walk; a nul means the type stands alone.
  if (s[n] == ')' || s[n] == '}' || s[n] == 0) return nullptr;
  return Y_VARIANT_TYPE(s + n);
}

ysize y_variant_type_n_items(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr, 0);
  return member_types(view(type)).size();
}

const YVariantType *y_variant_type_key(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr && y_variant_type_is_dict_entry(type), nullptr);
  return Y_VARIANT_TYPE(y_variant_type_peek_string(type) + 1);
}

const YVariantType *y_variant_type_value(const YVariantType *type) {
  y_return_val_if_fail(type != nullptr && y_variant_type_is_dict_entry(type), nullptr);
  // The offset is fixed at 2 because scan_type allows only a one-character key after the brace.
  return Y_VARIANT_TYPE(y_variant_type_peek_string(type) + 2);
}
