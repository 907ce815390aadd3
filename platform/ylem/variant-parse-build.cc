// From the syntax tree of the text form to a value.
//
// Every node first yields a pattern: a type string that may also hold "N"
// (any number), "S" (any string-like type), "*", "?" and "r". Array elements
// are unified into one pattern, the context type unified with the result,
// and the value is then built against the definite type that remains.
#include "ylem/i18n.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "ylem/variant-private.h"
#include "ylem/variant-parse-private.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ylem_variant {

namespace {

// The view is copied into a std::string because %s needs a terminated string, and a view into the
// middle of a longer type string has no terminator of its own.
std::string type_error(std::string_view type) {
  return y_str_printf(_("can not parse as value of type '%s'"), std::string(type).c_str());
}

std::string range_error(std::string_view type) {
  return y_str_printf(_("number out of range for type '%s'"), std::string(type).c_str());
}

// ---- patterns ------------------------------------------------------------------

size_t scan_pattern(std::string_view p) {
  // Gives the length of the one complete pattern at the front of p, or 0 if there is none. For
  // "a{Sv}b" the array adds 1 to the 4 characters of "{Sv}", so the result is 5 and the "b" is
  // left to the caller.
  if (p.empty()) return 0;
  char c = p[0];
  if (c == 'N' || c == 'S') return 1;
  if (c == 'a' || c == 'm') {
    size_t n = scan_pattern(p.substr(1));
    // An "a" or "m" with no complete pattern after it is itself incomplete, so the 0 is passed up
    // rather than turned into 1.
    return n ? n + 1 : 0;
  }
  if (c == '(' || c == '{') {
    size_t i = 1;
    char close = c == '(' ? ')' : '}';
    while (i < p.size() && p[i] != close) {
      size_t n = scan_pattern(p.substr(i));
      if (!n) return 0;
      i += n;
    }
    // Reaching the end of p here means the bracket was never closed.
    return i < p.size() ? i + 1 : 0;
  }
  // Only one character is offered to scan_type: containers are walked above because their members
  // may be N or S.
  return scan_type(p.substr(0, 1)) ? 1 : 0;
}

// Splits a tuple or entry pattern into its direct members, starting after the opening bracket:
// "(N(SS)b)" gives "N", "(SS)" and "b". The results are views into p, so the string behind p must
// outlive them.
std::vector<std::string_view> pattern_members(std::string_view p) {
  std::vector<std::string_view> out;
  size_t i = 1;
  while (i < p.size() && p[i] != ')' && p[i] != '}') {
    size_t n = scan_pattern(p.substr(i));
    if (!n) break;
    out.push_back(p.substr(i, n));
    i += n;
  }
  return out;
}

bool pattern_basic(char c) { return c == 'N' || c == 'S' || is_basic_char(c); }

// Finds a pattern that suits both sides, or nothing if they clash. Wildcards are settled first,
// then maybes, then N and S, and last the characters must match and their contents are unified in
// turn. The result can carry a maybe that only one side had, so callers that need one exact type
// check it again with pattern_within.
std::optional<std::string> unify(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return std::nullopt;
  char ca = a[0], cb = b[0];
  if (ca == '*') return std::string(b);
  if (cb == '*') return std::string(a);
  // A "?" facing a maybe is not settled here but falls through to the maybe branches: "?" with
  // "ms" gives "ms", which is no longer a basic type.
  if (ca == '?' && pattern_basic(cb)) return std::string(b);
  if (cb == '?' && pattern_basic(ca)) return std::string(a);
  if (ca == 'r' && (cb == '(' || cb == 'r')) return std::string(b);
  if (cb == 'r' && ca == '(') return std::string(a);
  // A plain value can stand where a maybe is wanted, so the "m" is set aside, the rest unified and
  // the "m" put back: "mN" with "i" gives "mi". Builder::build later adds the wrapper that the
  // text does not spell out.
  if (ca == 'm' && cb != 'm') {
    auto r = unify(a.substr(1), b);
    return r ? std::optional<std::string>("m" + *r) : std::nullopt;
  }
  if (cb == 'm' && ca != 'm') {
    auto r = unify(a, b.substr(1));
    return r ? std::optional<std::string>("m" + *r) : std::nullopt;
  }
  // strchr also finds the terminating zero of its string, hence the extra test on c.
  auto numeric = [](char c) { return std::strchr("ynqiuxthd", c) && c; };
  auto stringy = [](char c) { return c == 's' || c == 'o' || c == 'g'; };
  // A whole number may become a double too, since "d" counts as numeric: N with "d" gives "d".
  if (ca == 'N' && (numeric(cb) || cb == 'N')) return std::string(b);
  if (cb == 'N' && numeric(ca)) return std::string(a);
  if (ca == 'S' && (stringy(cb) || cb == 'S')) return std::string(b);
  if (cb == 'S' && stringy(ca)) return std::string(a);
  if (ca != cb) return std::nullopt;
  if (ca == 'a' || ca == 'm') {
    auto r = unify(a.substr(1), b.substr(1));
    return r ? std::optional<std::string>(std::string(1, ca) + *r) : std::nullopt;
  }
  if (ca == '(' || ca == '{') {
    auto ma = pattern_members(a), mb = pattern_members(b);
    // Members are paired by position, so tuples of different length have no common pattern.
    // Builder::build_container relies on this when it indexes the member types by kid.
    if (ma.size() != mb.size()) return std::nullopt;
    std::string out(1, ca);
    for (size_t i = 0; i < ma.size(); i++) {
      auto r = unify(ma[i], mb[i]);
      if (!r) return std::nullopt;
      out += *r;
    }
    out += ca == '(' ? ')' : '}';
    return out;
  }
  return std::string(a);
}

// Whether every type the pattern p allows is one of type t (so a maybe
// added while unifying does not slip past an annotation).
bool pattern_within(std::string_view p, std::string_view t) {
  // Both patterns must be non-empty. Callers run this on the result of unify, so N against "i" has
  // already become "i", and a difference that remains means the value would not have the type
  // asked for.
  char cp = p[0], ct = t[0];
  if (ct == '*') return true;
  if (ct == '?') return pattern_basic(cp);
  // A tuple of any shape satisfies "r", so its members need no look.
  if (ct == 'r') return cp == '(';
  if (cp != ct) return false;
  if (cp == 'a' || cp == 'm') return pattern_within(p.substr(1), t.substr(1));
  if (cp == '(' || cp == '{') {
    auto mp = pattern_members(p), mt = pattern_members(t);
    if (mp.size() != mt.size()) return false;
    for (size_t i = 0; i < mp.size(); i++)
      if (!pattern_within(mp[i], mt[i])) return false;
  }
  return true;
}

// Turns a tree into a value in two passes. pattern() works upwards from the literals and finds
// what types the text allows; build() goes back down with one definite type and makes the values.
// The passes must run in that order, since build() trusts the type to fit the shape of the tree
// and indexes type members without checking. Both report through the shared failure field.
struct Builder {
  std::optional<Failure> failure;

  // Only the first failure is kept, so an error found deep in the tree is not replaced by a vaguer
  // one from a caller that gives up because of it.
  bool fail(YVariantParseError code, const Node &n, std::string message) {
    if (!failure) failure = Failure{code, range_of(n.start, n.end), std::move(message)};
    return false;
  }

  std::optional<std::string> pattern(const Node &n) {
    switch (n.kind) {
      case NodeKind::Bool: return "b";
      // A literal with a fraction or exponent is fixed as a double at once, while a whole number
      // stays open until its neighbours or the context decide.
      case NodeKind::Number: return n.is_float ? "d" : "N";
      case NodeKind::String: return "S";
      case NodeKind::ByteString: return "ay";
      // The contents are not looked at: a variant has type "v" whatever it holds. Its child is
      // typed on its own in build(), so an error inside it shows up only after the outer types
      // have been settled.
      case NodeKind::Variant: return "v";
      case NodeKind::Nothing: return "m*";
      case NodeKind::Just: {
        auto p = pattern(*n.kids[0]);
        return p ? std::optional<std::string>("m" + *p) : std::nullopt;
      }
      case NodeKind::Keyword: {
        auto p = pattern(*n.kids[0]);
        if (!p) return std::nullopt;
        std::string t(1, n.keyword_type);
        auto r = unify(*p, t);
        // unify alone would accept "byte nothing", because "m*" with "y" gives "my". The second
        // test rejects it, as "my" is not within "y".
        if (!r || !pattern_within(*r, t)) {
          fail(Y_VARIANT_PARSE_ERROR_TYPE_ERROR, *n.kids[0], type_error(t));
          return std::nullopt;
        }
        return t;
      }
      case NodeKind::Annotated: {
        auto p = pattern(*n.kids[0]);
        if (!p) return std::nullopt;
        // The annotation may hold wildcards, so the unified pattern is passed on and not the
        // annotation's text: "@a* [1]" gives "aN", which keeps what the element says.
        auto r = unify(*p, n.text);
        if (!r || !pattern_within(*r, n.text)) {
          fail(Y_VARIANT_PARSE_ERROR_TYPE_ERROR, n, type_error(n.text));
          return std::nullopt;
        }
        return r;
      }
      case NodeKind::Tuple: {
        std::string out = "(";
        for (const auto &k : n.kids) {
          auto p = pattern(*k);
          if (!p) return std::nullopt;
          out += *p;
        }
        return out + ")";
      }
      case NodeKind::Entry: {
        // The value is only looked at if the key succeeded, so the single test on v covers a
        // failure of either.
        auto k = pattern(*n.kids[0]), v = k ? pattern(*n.kids[1]) : std::nullopt;
        if (!v) return std::nullopt;
        if (!pattern_basic((*k)[0])) {
          fail(Y_VARIANT_PARSE_ERROR_BASIC_TYPE_EXPECTED, *n.kids[0],
               _("dictionary keys must have basic types"));
          return std::nullopt;
        }
        return "{" + *k + *v + "}";
      }
      case NodeKind::Array: {
        auto e = coalesce(n, 0, 1);
        return e ? std::optional<std::string>("a" + *e) : std::nullopt;
      }
      case NodeKind::Dict: {
        // Keys stand at even places and values at odd ones, so two passes with step 2 give one
        // pattern for all keys and another for all values.
        auto k = coalesce(n, 0, 2);
        if (!k) return std::nullopt;
        auto v = coalesce(n, 1, 2);
        if (!v) return std::nullopt;
        // An empty dictionary leaves "*" for the key. Narrowing it to "?" keeps the rule that keys
        // are basic, so "{}" becomes "a{?*}" and can still take "a{sv}" from the context.
        if (*k == "*") *k = "?";
        if (!pattern_basic((*k)[0])) {
          fail(Y_VARIANT_PARSE_ERROR_BASIC_TYPE_EXPECTED, *n.kids[0],
               _("dictionary keys must have basic types"));
          return std::nullopt;
        }
        return "a{" + *k + *v + "}";
      }
    }
    return std::nullopt;
  }

  // One pattern for the kids first, first+step, ... of n.
  // Whether n's pattern is exactly p from p[at] on (advancing at), for the
  // simple shapes most arrays repeat; false means "work it out in full".
  static bool same_pattern(const Node &n, std::string_view p, size_t &at) {
    // take() advances even on a mismatch, so after a false result the position means nothing;
    // coalesce starts each kid from 0 again.
    auto take = [&](char c) { return at < p.size() && p[at++] == c; };
    switch (n.kind) {
      case NodeKind::Bool: return take('b');
      case NodeKind::Number: return take(n.is_float ? 'd' : 'N');
      case NodeKind::String: return take('S');
      case NodeKind::Variant: return take('v');
      case NodeKind::ByteString: return take('a') && take('y');
      case NodeKind::Tuple:
        if (!take('(')) return false;
        for (const Node *k : n.kids)
          if (!same_pattern(*k, p, at)) return false;
        return take(')');
      default: return false;
    }
  }

  // Folds the kids' patterns into one, starting from "*", which any pattern replaces. For [1, 2.5]
  // it goes from "*" to "N" to "d", and the 1 is later built as a double. For [1, nothing] "N"
  // meets "m*" and gives "mN". With no kids the "*" remains for the context to fill.
  std::optional<std::string> coalesce(const Node &n, size_t first, size_t step) {
    std::string acc = "*";
    for (size_t i = first; i < n.kids.size(); i += step) {
      size_t at = 0;
      // Long arrays of like elements skip making a pattern string for each one. Nothing is missed
      // by this, since the shapes same_pattern accepts are ones for which pattern() cannot fail.
      if (i != first && same_pattern(*n.kids[i], acc, at) && at == acc.size()) continue;
      auto p = pattern(*n.kids[i]);
      if (!p) return std::nullopt;
      if (*p == acc) continue;
      auto r = unify(acc, *p);
      if (!r) {
        // The range names both the first kid and the one that clashed, joined by a comma, as the
        // conflict is between two places in the text.
        const Node &a = *n.kids[first], &b = *n.kids[i];
        if (!failure)
          failure = Failure{Y_VARIANT_PARSE_ERROR_NO_COMMON_TYPE,
                            range_of(a.start, a.end) + "," + range_of(b.start, b.end),
                            _("unable to find a common type")};
        return std::nullopt;
      }
      acc = *r;
    }
    return acc;
  }

  // Settles what is still open: whole numbers become int32 and strings plain strings, so "a{SN}"
  // becomes "a{si}". The wildcards "*", "?" and "r" have no default and are left for the caller to
  // refuse.
  static std::string definite(std::string p) {
    for (char &c : p) {
      if (c == 'N')
        c = 'i';
      else if (c == 'S')
        c = 's';
    }
    return p;
  }

  // The sign is taken off and the magnitude read as unsigned 64-bit, so one path serves the signed
  // and unsigned types alike. A lone "0" stays decimal, "010" is octal 8 and "0x10" is 16.
  YVariant *integer(const Node &n, char type) {
    std::string_view t = n.text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      negative = t[0] == '-';
      t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      base = 16;
      t.remove_prefix(2);
    } else if (t.size() > 1 && t[0] == '0') {
      base = 8;
      t.remove_prefix(1);
    }
    uint64_t mag = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), mag, base);
    // Syntax is judged before size, so a huge number with stray letters is reported as invalid and
    // not as too big. The emptiness test catches a bare "-" or "0x"; a second sign, as in "+-5",
    // stops from_chars at once because the target is unsigned.
    if (t.empty() || r.ptr != t.data() + t.size()) {
      fail(Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER, n, _("invalid number"));
      return nullptr;
    }
    if (r.ec == std::errc::result_out_of_range) {
      fail(Y_VARIANT_PARSE_ERROR_NUMBER_TOO_BIG, n, _("number too big for any type"));
      return nullptr;
    }
    if (type == 'd')
      return y_variant_new_double(negative ? -static_cast<double>(mag) : static_cast<double>(mag));
    int64_t min = 0;
    uint64_t max = 0;
    switch (type) {
      case 'y': max = UINT8_MAX; break;
      case 'n':
        min = INT16_MIN;
        max = INT16_MAX;
        break;
      case 'q': max = UINT16_MAX; break;
      case 'i':
      case 'h':
        min = INT32_MIN;
        max = INT32_MAX;
        break;
      case 'u': max = UINT32_MAX; break;
      case 'x':
        min = INT64_MIN;
        max = INT64_MAX;
        break;
      case 't': max = UINT64_MAX; break;
      default:
        fail(Y_VARIANT_PARSE_ERROR_TYPE_ERROR, n, type_error(std::string(1, type)));
        return nullptr;
    }
    // Adding 1 before negating avoids overflow at INT64_MIN. For "n" the limit is -(-32768 + 1) +
    // 1 = 32768, so -32768 fits. For unsigned types min is 0, and -(0 + 1) cast to unsigned plus 1
    // wraps round to 0, so only "-0" is accepted.
    bool fits = negative ? mag <= static_cast<uint64_t>(-(min + 1)) + 1 : mag <= max;
    if (!fits) {
      fail(Y_VARIANT_PARSE_ERROR_NUMBER_OUT_OF_RANGE, n, range_error(std::string(1, type)));
      return nullptr;
    }
    // Two's complement by hand, then cut to the width of the type: -1 as "n" becomes 0xFFFF.
    uint64_t bits = negative ? (~mag + 1) : mag;
    uint64_t mask = type == 'y'                                   ? 0xFF
                    : (type == 'n' || type == 'q')                ? 0xFFFF
                    : (type == 'i' || type == 'u' || type == 'h') ? 0xFFFFFFFFull
                                                                  : ~0ull;
    return make_number(type, bits & mask);
  }

  YVariant *floating(const Node &n) {
    std::string_view t = n.text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
      negative = t[0] == '-';
      t.remove_prefix(1);
    }
    double d = 0;
    if (t == "inf") {
      d = __builtin_inf();
    } else if (t == "nan") {
      return y_variant_new_double(__builtin_nan(""));  // one NaN: the text form has no signed NaN
    } else {
      auto r = std::from_chars(t.data(), t.data() + t.size(), d);
      if (t.empty() || r.ptr != t.data() + t.size() || r.ec == std::errc::invalid_argument) {
        fail(Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER, n, _("invalid number"));
        return nullptr;
      }
      if (r.ec == std::errc::result_out_of_range) {
        // from_chars reports 1e400 and 1e-400 alike. strtod gives infinity for the first, which is
        // refused, and zero or a tiny number for the second, which is kept.
        d = std::strtod(std::string(t).c_str(), nullptr);  // tells overflow from underflow
        if (d == __builtin_inf()) {
          fail(Y_VARIANT_PARSE_ERROR_NUMBER_OUT_OF_RANGE, n, range_error("d"));
          return nullptr;
        }
      }
    }
    return y_variant_new_double(negative ? -d : d);
  }

  // Unification lets a byte string stand for any array whose elements are
  // bytes inside maybes ("amy"): each byte then becomes such an element.
  static YVariant *byte_string(std::string_view bytes, std::string_view type) {
    if (type == "ay")
      return y_variant_new_fixed_array(Y_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    std::string_view element = element_type(type);
    std::vector<YVariant *> children;
    children.reserve(bytes.size());
    for (char byte : bytes)
      children.push_back(in_maybes(element, y_variant_new_byte(static_cast<yuint8>(byte))));
    return make_container(type, std::move(children));
  }

  // `value`, of `type` less its leading maybes, wrapped in each of them.
  static YVariant *in_maybes(std::string_view type, YVariant *value) {
    // Works from the innermost maybe outwards. For "mmy" depth starts at 2, and the byte is
    // wrapped first as "my" and then as "mmy".
    for (size_t depth = type.find_first_not_of('m'); depth-- > 0;)
      value = make_container(type.substr(depth), {value});
    return value;
  }

  // `members`, when given, are those of `type` (a tuple type), worked out
  // once for all elements of an array.
  YVariant *build(Node &n, std::string_view type,
                  const std::vector<std::string_view> *members = nullptr) {
    // Annotations must be looked through before the maybe step below, since one may cover a
    // nothing or just: in "@ms nothing" that step would otherwise strip the "m" and leave nothing
    // to be built as "s".
    if (n.kind == NodeKind::Annotated) return build(*n.kids[0], type);
    // Supplies the maybes the text leaves out, one per call. An explicit just or nothing takes the
    // outermost "m" itself, so 'just "a"' against "mms" uses the first "m" for the just and the
    // second is added around the string here.
    if (type[0] == 'm' && n.kind != NodeKind::Nothing && n.kind != NodeKind::Just) {
      YVariant *child = build(n, type.substr(1));
      return child ? make_container(type, {child}) : nullptr;
    }
    switch (n.kind) {
      case NodeKind::Keyword: return build(*n.kids[0], type);
      case NodeKind::Bool: return y_variant_new_boolean(n.boolean);
      case NodeKind::Number: {
        if (type[0] == 'd' && n.is_float) return floating(n);
        if (n.is_float) {
          fail(Y_VARIANT_PARSE_ERROR_TYPE_ERROR, n, type_error(type));
          return nullptr;
        }
        return integer(n, type[0]);
      }
      case NodeKind::String:
        if (type[0] == 'o' && !object_path_valid(n.text)) {
          fail(Y_VARIANT_PARSE_ERROR_INVALID_OBJECT_PATH, n, _("not a valid object path"));
          return nullptr;
        }
        if (type[0] == 'g' && !signature_valid(n.text)) {
          fail(Y_VARIANT_PARSE_ERROR_INVALID_SIGNATURE, n, _("not a valid signature"));
          return nullptr;
        }
        return make_string(type[0], std::string(n.text));
      case NodeKind::ByteString: return byte_string(n.text, type);
      case NodeKind::Variant: {
        // The child gets no help from outside the variant, so its type is worked out afresh from
        // its own text: <5> holds an int32, while <[]> fails because "a*" stays open.
        auto p = pattern(*n.kids[0]);
        if (!p) return nullptr;
        std::string t = definite(*p);
        if (t.find_first_of("*?r") != std::string::npos) {
          fail(Y_VARIANT_PARSE_ERROR_CANNOT_INFER_TYPE, *n.kids[0], _("unable to infer type"));
          return nullptr;
        }
        YVariant *child = build(*n.kids[0], t);
        return child ? y_variant_new_variant(child) : nullptr;
      }
      case NodeKind::Nothing: return make_container(type, {});
      case NodeKind::Just: {
        YVariant *child = build(*n.kids[0], type.substr(1));
        return child ? make_container(type, {child}) : nullptr;
      }
      case NodeKind::Array:
      case NodeKind::Tuple:
      case NodeKind::Dict:
      case NodeKind::Entry: return build_container(n, type, members);
      case NodeKind::Annotated: break;
    }
    return nullptr;
  }

  YVariant *build_container(Node &n, std::string_view type,
                            const std::vector<std::string_view> *known) {
    std::vector<YVariant *> children;
    // Children already built belong to no container yet, so giving up has to release each of them
    // here.
    auto give_up = [&children]() -> YVariant * {
      for (YVariant *c : children) y_variant_unref(y_variant_ref_sink(c));
      return nullptr;
    };
    if (n.kind == NodeKind::Array) {
      std::string_view element = element_type(type);
      std::vector<std::string_view> element_members;
      // Splitting the element type once saves doing it per element. For other element types the
      // list stays empty, which build_container takes to mean that it must work out the members
      // itself.
      if (element[0] == '(' || element[0] == '{') element_members = member_types(element);
      children.reserve(n.kids.size());
      for (const auto &k : n.kids) {
        YVariant *c = build(*k, element, &element_members);
        if (!c) return give_up();
        children.push_back(c);
      }
    } else if (n.kind == NodeKind::Dict) {
      // Entries may stand inside maybes ("am{sv}"): each is made, then wrapped.
      std::string_view element = element_type(type);
      std::string_view entry = element.substr(element.find_first_not_of('m'));
      auto members = member_types(entry);
      for (size_t i = 0; i + 1 < n.kids.size(); i += 2) {
        YVariant *k = build(*n.kids[i], members[0]);
        YVariant *v = k ? build(*n.kids[i + 1], members[1]) : nullptr;
        if (!v) {
          // The key is not in children yet, so give_up would miss it.
          if (k) y_variant_unref(y_variant_ref_sink(k));
          return give_up();
        }
        children.push_back(in_maybes(element, make_container(entry, {k, v})));
      }
    } else {
      children.reserve(n.kids.size());
      // Declared outside the choice below so that the reference to it stays valid through the
      // loop.
      std::vector<std::string_view> own;
      const auto &members = known && !known->empty() ? *known : (own = member_types(type));
      for (size_t i = 0; i < n.kids.size(); i++) {
        YVariant *c = build(*n.kids[i], members[i]);
        if (!c) return give_up();
        children.push_back(c);
      }
    }
    return make_container(type, std::move(children));
  }
};

}  // namespace

// On failure the result is null and failure is set; on success failure is left untouched.
YVariant *build_parsed_value(Node &root, std::string_view context,
                             std::optional<Failure> &failure) {
  Builder builder;
  auto pattern = builder.pattern(root);
  std::string final_type;
  if (pattern) {
    auto unified = unify(*pattern, context);
    // Unifying may add a maybe on the text's side ("just nothing" against
    // "ms" gives "mms"); the caller asked for exactly its type.
    if (!unified || !pattern_within(*unified, context)) {
      builder.fail(Y_VARIANT_PARSE_ERROR_TYPE_ERROR, root, type_error(context));
    } else {
      // The context has had its say by now, so defaults apply only to what it left open: 5 with
      // context "*" becomes "i", but with "t" it is already "t".
      final_type = Builder::definite(*unified);
      if (final_type.find_first_of("*?r") != std::string::npos)
        builder.fail(Y_VARIANT_PARSE_ERROR_CANNOT_INFER_TYPE, root, _("unable to infer type"));
    }
  }
  // final_type is only meaningful without a failure, so build() must not run after one. It can
  // still fail itself, for instance on a number out of range.
  YVariant *value = builder.failure ? nullptr : builder.build(root, final_type);
  if (!value) failure = builder.failure;
  return value;
}

}  // namespace ylem_variant
