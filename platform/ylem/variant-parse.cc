// The text form parser: text -> syntax tree (then variant-parse-build.cc
// turns the tree into a value).
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "ylem/variant-private.h"
#include "ylem/variant-parse-private.h"

#include <charconv>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>

using namespace ylem_variant;

namespace {

// A recursive descent parser over src. value() looks at the next character and hands over to the
// method for that form, which calls value() again for nested parts. Each of them leaves pos just
// after what it consumed, or returns null with failure set, and callers pass the null straight up.
// Nodes and decoded strings belong to the parser, so it must stay alive until the value has been
// built from the tree.
struct Parser {
  std::string_view src;
  size_t pos = 0;
  std::optional<Failure> failure;
  // A deque because nodes point at each other: adding at its end never moves the elements already
  // there, as a growing vector would.
  std::deque<Node> arena;           // every node of the tree, freed together
  // Must not move its strings either: nodes hold views into them, and a short string may keep its
  // characters inside the object itself.
  std::deque<std::string> storage;  // decoded strings the nodes point into

  bool fail(YVariantParseError code, size_t a, size_t b, std::string message) {
    // The innermost failure is recorded first and wins over later ones.
    if (!failure) failure = Failure{code, range_of(a, b), std::move(message)};
    return false;
  }

  void skip_space() {
    while (pos < src.size()) {
      char c = src[pos];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') break;
      pos++;
    }
  }

  bool at_end() {
    skip_space();
    return pos >= src.size();
  }

  // Skips white space and so moves pos, even though it consumes no token. The 0 for the end of
  // input cannot be mistaken for a character, since y_variant_parse cuts the text at the first
  // zero.
  char peek() { return at_end() ? 0 : src[pos]; }

  static bool word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }

  Node *node(NodeKind k, size_t start) {
    Node *n = &arena.emplace_back();
    n->kind = k;
    n->start = start;
    return n;
  }

  Node *value(int depth) {
    // Prefixes such as just, keywords and annotations count as a level too, so a long run of them
    // is limited like nested brackets. This bounds the recursion here and that of the passes which
    // later walk the tree.
    if (depth > Y_VARIANT_MAX_RECURSION_DEPTH) {
      fail(Y_VARIANT_PARSE_ERROR_RECURSION, pos, pos, _("variant nested too deeply"));
      return nullptr;
    }
    char c = peek();
    // Taken after peek(), so that the range of the node starts at its first character and not at
    // the white space before it.
    size_t start = pos;
    if (!c) {
      fail(Y_VARIANT_PARSE_ERROR_VALUE_EXPECTED, pos, pos, _("expected value"));
      return nullptr;
    }
    if (c == '[') return sequence(NodeKind::Array, ']', depth);
    if (c == '(') return sequence(NodeKind::Tuple, ')', depth);
    if (c == '{') return dictionary(depth);
    if (c == '<') {
      pos++;
      auto n = node(NodeKind::Variant, start);
      auto child = value(depth + 1);
      if (!child) return nullptr;
      n->kids.push_back(child);
      if (peek() != '>') return unexpected(N_("'>'"));
      pos++;
      n->end = pos;
      return n;
    }
    if (c == '@') {
      pos++;
      const char *endp = nullptr;
      const char *s = src.data() + pos;
      if (!y_variant_type_string_scan(s, src.data() + src.size(), &endp)) {
        // A bad type string has no end of its own, so the reported range runs to the next white
        // space.
        size_t e = pos;
        while (e < src.size() && !std::strchr(" \t\n\r\f\v", src[e])) e++;
        fail(Y_VARIANT_PARSE_ERROR_INVALID_TYPE_STRING, start, e, _("invalid type declaration"));
        return nullptr;
      }
      auto n = node(NodeKind::Annotated, start);
      n->text = std::string_view(s, endp - s);
      pos += endp - s;
      auto child = value(depth + 1);
      if (!child) return nullptr;
      n->kids.push_back(child);
      n->end = n->kids[0]->end;
      return n;
    }
    if (c == '\'' || c == '"') return string(NodeKind::String, start);
    // Has to come before the word test, because "b" also begins keywords such as byte and boolean.
    // Only a quote directly after it makes a byte string; start stays on the "b" so that the range
    // includes it.
    if (c == 'b' && pos + 1 < src.size() && (src[pos + 1] == '\'' || src[pos + 1] == '"')) {
      pos++;
      return string(NodeKind::ByteString, start);
    }
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') return number(start);
    if (word_char(c)) return word(depth, start);
    fail(Y_VARIANT_PARSE_ERROR_VALUE_EXPECTED, pos, pos + 1, _("expected value"));
    return nullptr;
  }

  // Always returns null, so callers can report and leave in one statement. The range covers the
  // offending character, or is empty at the end of the input. The argument is only marked with N_
  // by callers and translated here.
  Node *unexpected(const char *what) {
    size_t e = pos < src.size() ? pos + 1 : pos;
    fail(Y_VARIANT_PARSE_ERROR_UNEXPECTED_TOKEN, pos, e, y_str_printf(_("expected %s"), _(what)));
    return nullptr;
  }

  Node *sequence(NodeKind kind, char close, int depth) {
    auto n = node(kind, pos);
    n->kids.reserve(4);  // one allocation for the usual small tuple
    pos++;
    bool trailing_comma = false;
    // At the end of the input peek() gives 0, which is not the bracket, so value() is entered and
    // reports the missing value.
    while (peek() != close) {
      auto child = value(depth + 1);
      if (!child) return nullptr;
      n->kids.push_back(child);
      char c = peek();
      trailing_comma = false;
      if (c == ',') {
        pos++;
        trailing_comma = true;
        continue;
      }
      if (c != close) return unexpected(close == ']' ? N_("',' or ']'") : N_("',' or ')'"));
    }
    // "(a,)" is the one-member tuple; "(a)" is only parentheses around a.
    if (kind == NodeKind::Tuple && n->kids.size() == 1 && !trailing_comma) {
      pos++;
      return n->kids[0];
    }
    // Unlike a tuple, an array may not end in a comma: "[1,]" is refused.
    if (kind == NodeKind::Array && trailing_comma) return unexpected(N_("value"));
    pos++;
    n->end = pos;
    return n;
  }

  // What follows the first key decides the form: a comma makes it a single entry, a colon a
  // dictionary. The node therefore starts as Dict and is changed once the comma is seen. Kids are
  // always added in pairs, which the builder counts on when it steps through them by two.
  Node *dictionary(int depth) {
    auto n = node(NodeKind::Dict, pos);
    pos++;
    if (peek() == '}') {
      pos++;
      n->end = pos;
      return n;
    }
    auto key = value(depth + 1);
    if (!key) return nullptr;
    char c = peek();
    if (c == ',') {  // a lone entry {k, v}
      pos++;
      auto val = value(depth + 1);
      if (!val) return nullptr;
      if (peek() != '}') return unexpected(N_("'}'"));
      pos++;
      n->kind = NodeKind::Entry;
      n->kids.push_back(key);
      n->kids.push_back(val);
      n->end = pos;
      return n;
    }
    for (;;) {
      if (peek() != ':') return unexpected(N_("':'"));
      pos++;
      auto val = value(depth + 1);
      if (!val) return nullptr;
      n->kids.push_back(key);
      n->kids.push_back(val);
      c = peek();
      if (c == '}') break;
      if (c != ',') return unexpected(N_("',' or '}'"));
      pos++;
      // A comma must be followed by another key, so "{1: 2,}" fails here with an expected value.
      key = value(depth + 1);
      if (!key) return nullptr;
    }
    pos++;
    n->end = pos;
    return n;
  }

  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Spreads the code point over one to four bytes, six bits in each byte after the first: 0x20AC
  // becomes E2 82 AC. The caller has already ruled out surrogates and values above 0x10FFFF.
  static void append_utf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // pos must be on the opening quote. Plain strings are tried without copying first; if that meets
  // a backslash or the end of the text, pos has not moved and the full loop starts again from the
  // same place. Byte strings always take the loop, since they gain a zero byte that the source
  // does not contain.
  Node *string(NodeKind kind, size_t start) {
    char quote = src[pos++];
    auto n = node(kind, start);
    // Most strings have no escapes: they stay views into the source.
    if (kind == NodeKind::String) {
      size_t run = pos;
      while (run < src.size() && src[run] != quote && src[run] != '\\') run++;
      if (run < src.size() && src[run] == quote) {
        n->text = src.substr(pos, run - pos);
        pos = run + 1;
        n->end = pos;
        if (!utf8_valid(n->text)) {
          fail(Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER, start, pos, _("string is not valid UTF-8"));
          return nullptr;
        }
        return n;
      }
    }
    std::string &out = storage.emplace_back();
    for (;;) {
      if (pos >= src.size()) {
        fail(Y_VARIANT_PARSE_ERROR_UNTERMINATED_STRING_CONSTANT, start, pos,
             _("unterminated string constant"));
        return nullptr;
      }
      char c = src[pos];
      if (c == quote) break;
      if (c != '\\') {
        size_t run = pos + 1;  // copy plain runs at once
        while (run < src.size() && src[run] != quote && src[run] != '\\') run++;
        out.append(src.data() + pos, run - pos);
        pos = run;
        continue;
      }
      // Keeps the place of the backslash, so that errors cover the whole escape.
      size_t esc = pos++;
      if (pos >= src.size()) continue;  // reported as unterminated above
      c = src[pos++];
      switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'a': out += '\a'; break;
        case 'u':
        case 'U': {
          if (kind == NodeKind::ByteString) {
            out += c;
            break;
          }
          int digits = c == 'u' ? 4 : 8;
          // Eight hex digits fill the 32 bits exactly, so the sum cannot overflow before the range
          // check.
          uint32_t cp = 0;
          for (int i = 0; i < digits; i++) {
            int h = pos < src.size() ? hex_value(src[pos]) : -1;
            if (h < 0) {
              fail(Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER, esc, pos,
                   _("invalid 4-character unicode escape"));
              return nullptr;
            }
            cp = cp * 16 + h;
            pos++;
          }
          // Zero is refused along with the surrogates and values past the Unicode range, as it
          // would put a terminator inside the string.
          if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            fail(Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER, esc, pos, _("invalid unicode character"));
            return nullptr;
          }
          append_utf8(out, cp);
          break;
        }
        default:
          if (kind == NodeKind::ByteString && c >= '0' && c <= '7') {
            int v = c - '0';
            // Takes at most two more digits after the first: "\101" goes 1, 8, 65 and gives "A".
            // Three digits can reach 511, so "\400", which is 256, is refused below.
            for (int i = 0; i < 2 && pos < src.size() && src[pos] >= '0' && src[pos] <= '7'; i++)
              v = v * 8 + (src[pos++] - '0');
            if (v > 255) {
              fail(Y_VARIANT_PARSE_ERROR_NUMBER_OUT_OF_RANGE, esc, pos,
                   _("octal escape out of range"));
              return nullptr;
            }
            out += static_cast<char>(v);
          } else {
            out += c;  // \\ \' \" and any other character stand for themselves
          }
      }
    }
    pos++;
    n->end = pos;
    if (kind == NodeKind::ByteString) out += '\0';
    // The view may only be taken after the last append, because appending can move the characters.
    n->text = out;
    // Escapes yield valid UTF-8, but bytes copied from the source may not. Byte strings may hold
    // anything and are not checked.
    if (kind == NodeKind::String && !utf8_valid(n->text)) {
      fail(Y_VARIANT_PARSE_ERROR_INVALID_CHARACTER, start, pos, _("string is not valid UTF-8"));
      return nullptr;
    }
    return n;
  }

  // Only finds where the literal ends and whether it must be a double; the builder converts it
  // once the type is known. Letters are taken in generously, so "1abc" is one literal that the
  // builder refuses and not a number followed by a word.
  Node *number(size_t start) {
    size_t e = pos;
    if (e < src.size() && (src[e] == '-' || src[e] == '+')) e++;
    // In hex "e" is a digit, so 0x1e must not be taken for an exponent.
    bool hex = src.size() - e > 1 && src[e] == '0' && (src[e + 1] == 'x' || src[e + 1] == 'X');
    bool is_float = false;
    while (e < src.size()) {
      char c = src[e];
      if (c == '.' || (!hex && (c == 'e' || c == 'E'))) {
        // A sign continues the literal only right after an exponent letter: "1e-5" is one number,
        // while "1-5" ends after the 1.
        is_float = true;
      } else if ((c == '-' || c == '+') && !hex && (src[e - 1] == 'e' || src[e - 1] == 'E')) {
        // the sign of an exponent
      } else if (!word_char(c)) {
        break;
      }
      e++;
    }
    Node *n = node(NodeKind::Number, start);
    n->text = src.substr(start, e - start);
    std::string_view t = n->text;
    // The scan above sees no dot or exponent in "-inf" or "nan", so these are recognised by their
    // letters.
    n->is_float = is_float || t.find("inf") != std::string_view::npos ||
                  t.find("nan") != std::string_view::npos;
    pos = n->end = e;
    return n;
  }

  Node *word(int depth, size_t start) {
    size_t e = pos;
    while (e < src.size() && word_char(src[e])) e++;
    std::string_view w = src.substr(pos, e - pos);
    // pos has to be still at the start of the word here, because number() scans from pos.
    if (w == "inf" || w == "nan") return number(start);
    pos = e;
    if (w == "true" || w == "false") {
      auto n = node(NodeKind::Bool, start);
      n->boolean = w == "true";
      n->end = e;
      return n;
    }
    if (w == "nothing") {
      auto n = node(NodeKind::Nothing, start);
      n->end = e;
      return n;
    }
    if (w == "just") {
      auto n = node(NodeKind::Just, start);
      auto child = value(depth + 1);
      if (!child) return nullptr;
      n->end = child->end;
      n->kids.push_back(child);
      return n;
    }
    static const struct {
      const char *word;
      char type;
    } keywords[] = {{"boolean", 'b'},  {"byte", 'y'},   {"int16", 'n'},  {"uint16", 'q'},
                    {"int32", 'i'},    {"uint32", 'u'}, {"int64", 'x'},  {"uint64", 't'},
                    {"handle", 'h'},   {"double", 'd'}, {"string", 's'}, {"objectpath", 'o'},
                    {"signature", 'g'}};
    for (const auto &k : keywords) {
      // The whole word must match, so "int16x" is an unknown keyword and not int16 with something
      // after it.
      if (w != k.word) continue;
      auto n = node(NodeKind::Keyword, start);
      n->keyword_type = k.type;
      auto child = value(depth + 1);
      if (!child) return nullptr;
      n->end = child->end;
      n->kids.push_back(child);
      return n;
    }
    fail(Y_VARIANT_PARSE_ERROR_UNKNOWN_KEYWORD, start, e, _("unknown keyword"));
    return nullptr;
  }
};

// The message begins with the range: for the text "foo" it is "0-3:" followed by the reason. The
// offsets count bytes from the start of the text.
void set_failure(YError **error, const Failure &f) {
  y_set_error(error, Y_VARIANT_PARSE_ERROR, f.code, "%s:%s", f.range.c_str(), f.message.c_str());
}

}  // namespace

YQuark y_variant_parse_error_quark() {
  static YQuark q = y_quark_from_static_string("y-variant-parse-error-quark");
  return q;
}

// Parses text up to limit, or up to its terminating zero if that comes first or limit is null. A
// null type means that the type is inferred from the text alone. With endptr set, text after the
// value is allowed; without it only white space may follow.
YVariant *y_variant_parse(const YVariantType *type, const ychar *text, const ychar *limit,
                          const ychar **endptr, YError **error) {
  y_return_val_if_fail(text != nullptr, nullptr);
  size_t length = limit ? strnlen(text, static_cast<size_t>(limit - text)) : std::strlen(text);
  Parser parser;
  parser.src = std::string_view(text, length);
  auto root = parser.value(0);
  if (root && !endptr && !parser.at_end()) {
    parser.fail(Y_VARIANT_PARSE_ERROR_INPUT_NOT_AT_END, parser.pos, length,
                _("expected end of input"));
    root = nullptr;
  }
  if (!root) {
    // Safe to dereference because every path on which the parser returns null has recorded a
    // failure first.
    set_failure(error, *parser.failure);
    return nullptr;
  }
  std::optional<Failure> failure;
  std::string context = type ? std::string(y_variant_type_view(type)) : "*";
  YVariant *value = build_parsed_value(*root, context, failure);
  if (!value) {
    set_failure(error, *failure);
    return nullptr;
  }
  if (endptr) *endptr = text + root->end;
  return value;
}
