// Format strings: y_variant_new and y_variant_get.
#include "ylem/log.h"
#include "ylem/variant.h"
#include "ylem/variant-private.h"

#include <ylem/ymem.h>

#include <cstdlib>

using namespace ylem_variant;

namespace {

// Length of one complete format item at f, or 0 when invalid.
size_t scan_format(std::string_view f) {
  if (f.empty()) return 0;
  char c = f[0];
  if (c == '&') return f.size() > 1 && (f[1] == 's' || f[1] == 'o' || f[1] == 'g') ? 2 : 0;
  if (c == '@') {
    size_t n = scan_type(f.substr(1));
    return n ? n + 1 : 0;
  }
  if (c == '^') {
    for (const char *s : {"^a&s", "^a&o", "^a&g", "^as", "^ao", "^ag", "^&ay", "^ay"})
      if (f.starts_with(s)) return std::strlen(s);
    return 0;
  }
  if (c == 'm' || c == 'a') {
    if (c == 'a') {
      size_t n = scan_type(f);  // arrays take a builder/iterator: a plain type
      return n;
    }
    size_t n = scan_format(f.substr(1));
    return n ? n + 1 : 0;
  }
  // Members are scanned recursively up to the closing sign; running out of text, as in "(si",
  // gives 0. A "{" needs exactly two members, the first a basic letter with an optional '&':
  // "{&sv}" passes, "{vi}" does not.
  if (c == '(' || c == '{') {
    size_t i = 1, members = 0;
    char close = c == '(' ? ')' : '}';
    while (i < f.size() && f[i] != close) {
      size_t n = scan_format(f.substr(i));
      if (!n) return 0;
      // A dictionary entry: a basic key, then one value.
      if (c == '{' && members == 0 && !(n == 1 || (n == 2 && f[i] == '&'))) return 0;
      if (c == '{' && members == 0 && !is_basic_char(f[i + n - 1])) return 0;
      members++;
      i += n;
    }
    if (c == '{' && members != 2) return 0;
    return i < f.size() ? i + 1 : 0;
  }
  return is_basic_char(c) || c == 'v' || c == '*' || c == 'r' ? 1 : 0;
}

// The type a format item stands for.
std::string format_type(std::string_view f) {
  // Dropping the markers is enough, as they do not change the type: "(&s@a{sv})" becomes
  // "(sa{sv})" and "^a&s" becomes "as".
  std::string out;
  for (size_t i = 0; i < f.size(); i++) {
    char c = f[i];
    if (c == '&' || c == '@' || c == '^') continue;
    out += c;
  }
  return out;
}

// True for items passed as one pointer, for which null can mean "nothing" inside a maybe. Numbers,
// tuples, entries and nested maybes are not in the list and need a separate flag.
bool is_pointer_item(std::string_view f) {
  char c = f[0];
  return std::strchr("sogv*?r&@^a", c) != nullptr;
}

YVariant *new_item(std::string_view f, va_list *ap);

// Releases a value handed to a call that refuses it, as taking it would.
void drop(YVariant *v) {
  if (v) y_variant_unref(y_variant_ref_sink(v));
}

// Each member is read even after one has failed: the later arguments must still be consumed in
// order, and values among them have to be released. f has passed scan_format, so the closing sign
// is sure to come.
YVariant *new_members(std::string_view f, va_list *ap) {
  std::vector<YVariant *> children;
  bool complete = true;
  size_t i = 1;
  while (f[i] != ')' && f[i] != '}') {
    size_t n = scan_format(f.substr(i));
    YVariant *child = new_item(f.substr(i, n), ap);
    complete = complete && child;
    children.push_back(child);
    i += n;
  }
  if (!complete) {  // the failing member has been reported
    for (YVariant *child : children) drop(child);
    return nullptr;
  }
  YVariant *v = f[0] == '{' ? y_variant_new_dict_entry(children[0], children[1])
                            : y_variant_new_tuple(children.data(), children.size());
  if (!v)  // refused (reported) before it took the members
    for (YVariant *child : children) drop(child);
  return v;
}

// A whole value passed for a format item must be of the item's type.
YVariant *checked_argument(YVariant *v, std::string_view f) {
  if (!v) return nullptr;
  std::string type = format_type(f);
  // Equal text is the quick case; otherwise the value may still fit a wildcard, as a "y" value
  // does for "*".
  if (v->type == type || y_variant_is_of_type(v, Y_VARIANT_TYPE(type.c_str()))) return v;
  y_critical("y_variant_new_va: a value of type '%s' passed for the format item '%.*s'",
             v->type.c_str(), static_cast<int>(f.size()), f.data());
  // A refused value is released here, because the caller of y_variant_new has handed it over and
  // will not free it.
  drop(v);
  return nullptr;
}

// ap is a pointer so that nested calls move one shared argument position forward. The type named
// in va_arg must be what the argument is after default promotion: bytes, 16-bit integers and
// booleans arrive as int, and the small integers are then narrowed.
YVariant *new_item(std::string_view f, va_list *ap) {
  switch (f[0]) {
    case 'b': return y_variant_new_boolean(va_arg(*ap, int));
    case 'y': return y_variant_new_byte(static_cast<yuint8>(va_arg(*ap, int)));
    case 'n': return y_variant_new_int16(static_cast<yint16>(va_arg(*ap, int)));
    case 'q': return y_variant_new_uint16(static_cast<yuint16>(va_arg(*ap, int)));
    case 'i': return y_variant_new_int32(va_arg(*ap, yint32));
    case 'u': return y_variant_new_uint32(va_arg(*ap, yuint32));
    case 'h': return y_variant_new_handle(va_arg(*ap, yint32));
    case 'x': return y_variant_new_int64(va_arg(*ap, yint64));
    case 't': return y_variant_new_uint64(va_arg(*ap, yuint64));
    case 'd': return y_variant_new_double(va_arg(*ap, double));
    case '&': return new_item(f.substr(1), ap);
    case 's': return y_variant_new_string(va_arg(*ap, const char *));
    case 'o': return y_variant_new_object_path(va_arg(*ap, const char *));
    case 'g': return y_variant_new_signature(va_arg(*ap, const char *));
    case 'v': return y_variant_new_variant(va_arg(*ap, YVariant *));
    case '*':
    case '?':
    case 'r':
    case '@': {
      YVariant *v = va_arg(*ap, YVariant *);
      y_return_val_if_fail(v != nullptr, nullptr);
      return checked_argument(v, f);
    }
    case '^': {
      // These two take one C string; the other '^' items take a null-terminated list of strings.
      if (f == "^ay" || f == "^&ay") return y_variant_new_bytestring(va_arg(*ap, const char *));
      const char *const *strv = va_arg(*ap, const char *const *);
      char c = f.back();
      if (c == 'o') return y_variant_new_objv(strv, -1);
      if (c == 's') return y_variant_new_strv(strv, -1);
      std::vector<YVariant *> items;
      for (; strv && *strv; strv++) items.push_back(y_variant_new_signature(*strv));
      return y_variant_new_array(Y_VARIANT_TYPE_SIGNATURE, items.data(), items.size());
    }
    case 'a': {
      YVariantBuilder *b = va_arg(*ap, YVariantBuilder *);
      // A null builder means an empty array, whose type can come only from the format, so "a{sv}"
      // works and "a*" is refused.
      if (!b) {
        std::string type = format_type(f);
        y_return_val_if_fail(y_variant_type_is_definite(Y_VARIANT_TYPE(type.c_str())), nullptr);
        return make_container(type, {});
      }
      YVariant *v = y_variant_builder_end(b);
      if (b->reserved[0] > 0)
        y_variant_builder_unref(b);  // a heap builder; stack ones are the caller's
      return checked_argument(v, f);
    }
    case 'm': {
      std::string_view inner = f.substr(1);
      std::string inner_type = format_type(inner);
      if (is_pointer_item(inner)) {
        va_list copy;
        // Looks at the next pointer through a copy, because new_item has to read the same argument
        // again when it is not null.
        va_copy(copy, *ap);
        void *p = va_arg(copy, void *);
        va_end(copy);
        if (!p) {
          (void)va_arg(*ap, void *);
          return y_variant_new_maybe(Y_VARIANT_TYPE(inner_type.c_str()), nullptr);
        }
        YVariant *child = new_item(inner, ap);
        return child ? y_variant_new_maybe(nullptr, child) : nullptr;
      }
      // Items that are not a single pointer come after an int flag. When it is false no further
      // argument is read, so the caller passes none: "mi" takes either FALSE alone or TRUE and a
      // number.
      if (!va_arg(*ap, int))
        return y_variant_new_maybe(Y_VARIANT_TYPE(inner_type.c_str()), nullptr);
      YVariant *child = new_item(inner, ap);
      return child ? y_variant_new_maybe(nullptr, child) : nullptr;
    }
    default: return new_members(f, ap);
  }
}

template <typename T>
void put(va_list *ap, T value) {
  // T fixes how many bytes are written, so it must match the caller's variable. A null pointer is
  // still consumed, which lets a caller skip that item.
  T *p = va_arg(*ap, T *);
  if (p) *p = value;
}

void skip_item(std::string_view f, va_list *ap);

// The mirror of new_item: it takes pointers in format order and relies on the type having been
// checked before. What it stores for strings, values, iterators and '^' items belongs to the
// caller, except for "^&ay", which is borrowed like the '&' items.
void get_item(YVariant *v, std::string_view f, va_list *ap) {
  switch (f[0]) {
    case 'b': put<yboolean>(ap, y_variant_get_boolean(v)); return;
    case 'y': put<yuint8>(ap, y_variant_get_byte(v)); return;
    case 'n': put<yint16>(ap, y_variant_get_int16(v)); return;
    case 'q': put<yuint16>(ap, y_variant_get_uint16(v)); return;
    case 'i': put<yint32>(ap, y_variant_get_int32(v)); return;
    case 'u': put<yuint32>(ap, y_variant_get_uint32(v)); return;
    case 'h': put<yint32>(ap, y_variant_get_handle(v)); return;
    case 'x': put<yint64>(ap, y_variant_get_int64(v)); return;
    case 't': put<yuint64>(ap, y_variant_get_uint64(v)); return;
    case 'd': put<double>(ap, y_variant_get_double(v)); return;
    case '&': put<const char *>(ap, y_variant_get_string(v, nullptr)); return;
    case 's':
    case 'o':
    case 'g': {
      char **p = va_arg(*ap, char **);
      if (p) *p = y_variant_dup_string(v, nullptr);
      return;
    }
    case 'v': {
      YVariant **p = va_arg(*ap, YVariant **);
      if (p) *p = y_variant_get_variant(v);
      return;
    }
    case '*':
    case '?':
    case 'r':
    case '@': {
      YVariant **p = va_arg(*ap, YVariant **);
      if (p) *p = y_variant_ref(v);
      return;
    }
    case '^': {
      if (f == "^ay") {
        char **p = va_arg(*ap, char **);
        if (p) *p = strdup(y_variant_get_bytestring(v));
      } else if (f == "^&ay") {
        put<const char *>(ap, y_variant_get_bytestring(v));
      } else if (f.find('&') != std::string_view::npos) {
        const char ***p = va_arg(*ap, const char ***);
        // Only the array is the caller's to free; the strings stay with the value.
        if (p) *p = y_variant_get_strv(v, nullptr);
      } else {
        char ***p = va_arg(*ap, char ***);
        if (p) *p = y_variant_dup_strv(v, nullptr);
      }
      return;
    }
    case 'a': {
      YVariantIter **p = va_arg(*ap, YVariantIter **);
      if (p) *p = y_variant_iter_new(v);
      return;
    }
    case 'm': {
      std::string_view inner = f.substr(1);
      YVariant *child = y_variant_get_maybe(v);
      if (is_pointer_item(inner)) {
        if (child) {
          get_item(child, inner, ap);
        } else {
          void **p = va_arg(*ap, void **);
          if (p) *p = nullptr;
        }
      } else {
        // The flag comes first, then the inner pointers, which the caller passes even for
        // "nothing". skip_item must consume them, or the items that follow would write through the
        // wrong pointers.
        put<yboolean>(ap, child != nullptr);
        if (child)
          get_item(child, inner, ap);
        else
          skip_item(inner, ap);
      }
      if (child) y_variant_unref(child);
      return;
    }
    default: {
      // i walks the format text and k the children; they drift apart once an item is longer than
      // one letter, as with "&s".
      size_t i = 1, k = 0;
      while (f[i] != ')' && f[i] != '}') {
        size_t n = scan_format(f.substr(i));
        YVariant *child = y_variant_get_child_value(v, k++);
        get_item(child, f.substr(i, n), ap);
        y_variant_unref(child);
        i += n;
      }
      return;
    }
  }
}

// Consumes the pointers of an item that has no value (inside "nothing").
void skip_item(std::string_view f, va_list *ap) {
  if (f[0] == '(' || f[0] == '{') {
    size_t i = 1;
    while (f[i] != ')' && f[i] != '}') {
      size_t n = scan_format(f.substr(i));
      skip_item(f.substr(i, n), ap);
      i += n;
    }
    return;
  }
  // A nested maybe has its own flag pointer ahead of the inner ones; the flag is set to FALSE
  // before those are skipped.
  if (f[0] == 'm' && !is_pointer_item(f.substr(1))) {
    put<yboolean>(ap, FALSE);
    skip_item(f.substr(1), ap);
    return;
  }
  (void)va_arg(*ap, void *);
}

// Walks the pointers in the order of get_item and frees what it stored there. Plain numbers and
// borrowed strings still use up their pointer, so that the rest stay in step.
void release_item(std::string_view f, va_list *ap) {
  switch (f[0]) {
    case '(':
    case '{': {
      size_t i = 1;
      while (f[i] != ')' && f[i] != '}') {
        size_t n = scan_format(f.substr(i));
        release_item(f.substr(i, n), ap);
        i += n;
      }
      return;
    }
    case 'm':
      // Steps over the flag's pointer, which get_item fills ahead of the inner ones.
      if (!is_pointer_item(f.substr(1))) (void)va_arg(*ap, void *);
      release_item(f.substr(1), ap);
      return;
    case 's':
    case 'o':
    case 'g': {
      char **p = va_arg(*ap, char **);
      if (p) std::free(*p);
      return;
    }
    case 'v':
    case '*':
    case '?':
    case 'r':
    case '@': {
      YVariant **p = va_arg(*ap, YVariant **);
      if (p && *p) y_variant_unref(*p);
      return;
    }
    case '^': {
      if (f == "^&ay") {
        (void)va_arg(*ap, void *);
      } else if (f == "^ay" || f.find('&') != std::string_view::npos) {
        // Both hold a single allocation: a copied byte string, or an array whose strings are
        // borrowed.
        void **p = va_arg(*ap, void **);
        if (p) std::free(*p);
      } else {
        char ***p = va_arg(*ap, char ***);
        if (p) y_strfreev(*p);
      }
      return;
    }
    case 'a': {
      YVariantIter **p = va_arg(*ap, YVariantIter **);
      if (p) y_variant_iter_free(*p);
      return;
    }
    default: (void)va_arg(*ap, void *); return;
  }
}

}  // namespace

void ylem_variant_release_va(const ychar *format, va_list *ap) {
  std::string_view f(format);
  size_t n = scan_format(f);
  if (n) release_item(f.substr(0, n), ap);
}

// Without endptr the format must be one item and nothing more, so "ii" is refused. With it,
// trailing text is allowed and *endptr is set to the place after the item, even if building the
// value then fails.
YVariant *y_variant_new_va(const ychar *format, const ychar **endptr, va_list *app) {
  y_return_val_if_fail(format != nullptr && app != nullptr, nullptr);
  std::string_view f(format);
  size_t n = scan_format(f);
  y_return_val_if_fail(n > 0 && (endptr || n == f.size()), nullptr);
  if (endptr) *endptr = format + n;
  return new_item(f.substr(0, n), app);
}

YVariant *y_variant_new(const ychar *format, ...) {
  va_list ap;
  va_start(ap, format);
  YVariant *v = y_variant_new_va(format, nullptr, &ap);
  va_end(ap);
  return v;
}

void y_variant_get_va(YVariant *value, const ychar *format, const ychar **endptr, va_list *app) {
  y_return_if_fail(value != nullptr && format != nullptr && app != nullptr);
  std::string_view f(format);
  size_t n = scan_format(f);
  y_return_if_fail(n > 0 && (endptr || n == f.size()));
  // The type is settled before the first pointer is touched, so a mismatch writes to no variable
  // and leaves *endptr alone.
  std::string type = format_type(f.substr(0, n));
  // The subtype walk only when the texts differ.
  if (type != value->type && !y_variant_is_of_type(value, Y_VARIANT_TYPE(type.c_str()))) {
    y_critical("y_variant_get_va: a value of type '%s' cannot be taken apart with '%.*s'",
               value->type.c_str(), static_cast<int>(n), format);
    return;
  }
  if (endptr) *endptr = format + n;
  get_item(value, f.substr(0, n), app);
}

void y_variant_get(YVariant *value, const ychar *format, ...) {
  va_list ap;
  va_start(ap, format);
  y_variant_get_va(value, format, nullptr, &ap);
  va_end(ap);
}

// Returns FALSE for a missing key and for a value of another type alike, writing nothing in either
// case. A boxed value is opened by y_variant_lookup_value, so "i" matches an entry holding <7>.
yboolean y_variant_lookup(YVariant *dictionary, const ychar *key, const ychar *format, ...) {
  y_return_val_if_fail(format != nullptr, FALSE);
  std::string_view f(format);
  size_t n = scan_format(f);
  y_return_val_if_fail(n > 0 && n == f.size(), FALSE);
  std::string type = format_type(f);
  YVariant *value = y_variant_lookup_value(dictionary, key, Y_VARIANT_TYPE(type.c_str()));
  if (!value) return FALSE;
  va_list ap;
  va_start(ap, format);
  get_item(value, f, &ap);
  va_end(ap);
  y_variant_unref(value);
  return TRUE;
}
