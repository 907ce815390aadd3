// The configurable lexical scanner: identifiers, numbers, strings,
// comments and characters, with positions for messages.
#include "ylem/scanner.h"

#include "ylem/log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

// Text arrives either all at once or from a descriptor in chunks; the
// scanner never needs more than three characters of lookahead.
struct YScanner::Input {
  // Stays -1 for a text input and for a scanner that was given no input yet; fill() then has
  // nothing to read and reports the end.
  int fd = -1;
  std::string buffer;
  size_t pos = 0;
  // Set once the descriptor ends or fails, or from the start for a text. No read follows, so the
  // end stays the end however often it is asked for.
  bool at_end = false;
  // A read error looks like the end of input to peek(), so it is kept here until scan_token() can
  // return it as a token of its own.
  bool failed = false;
  yuint line = 1;
  yuint column = 0;  // characters consumed on the current line

  // Lies outside 0 to 255, so no input byte can be mistaken for it, not even NUL or 0xff.
  static constexpr int kEnd = -1;

  // Character classes of the configured sets, rebuilt when a set changes.
  enum : unsigned char { kSkip = 1, kFirst = 2, kNth = 4 };
  // The set pointers the table was built from. They are compared by address, so a set is changed
  // by pointing the config at another string; rewriting the characters in place leaves the old
  // table in use.
  const char *sets[3] = {nullptr, nullptr, nullptr};
  bool classes_ready = false;
  unsigned char classes[256] = {};

  // Called at the start of each scan, so sets may be swapped between tokens. A character may
  // belong to several sets, hence the OR of bits; a null set has no members.
  void refresh_classes(const YScannerConfig &cfg) {
    const char *now[3] = {cfg.cset_skip_characters, cfg.cset_identifier_first,
                          cfg.cset_identifier_nth};
    if (classes_ready && now[0] == sets[0] && now[1] == sets[1] && now[2] == sets[2]) return;
    std::fill(std::begin(classes), std::end(classes), 0);
    const unsigned char bits[3] = {kSkip, kFirst, kNth};
    for (int i = 0; i < 3; ++i) {
      sets[i] = now[i];
      for (const char *p = now[i]; p && *p; ++p) classes[static_cast<unsigned char>(*p)] |= bits[i];
    }
    classes_ready = true;
  }

  // Needs c from peek(): the test c > 0 keeps kEnd from indexing the table, and also means that
  // NUL belongs to no class.
  bool is(int c, unsigned char cls) const { return c > 0 && (classes[c] & cls); }

  // Makes at least `wanted` unread bytes available, or returns false when the input ends first. A
  // descriptor is read only when the buffer is too short, so no more is requested than the
  // lookahead calls for.
  bool fill(size_t wanted) {
    while (buffer.size() - pos < wanted && !at_end) {
      if (fd < 0) {
        at_end = true;
        break;
      }
      // Dropping the consumed part first keeps the buffer to the few unread bytes plus new chunks.
      // It moves the text, so a position in the buffer must not be kept across a call.
      if (pos > 0) {
        buffer.erase(0, pos);
        pos = 0;
      }
      char chunk[65536];
      ssize_t n = read(fd, chunk, sizeof chunk);
      // A signal interrupted the read before any data came; this is neither an end nor a failure.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = n < 0;
        at_end = true;
        break;
      }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    return buffer.size() - pos >= wanted;
  }

  // Looks at a character without consuming it; 0 is the next one. The cast to unsigned char gives
  // 0 to 255, so byte 0xff comes back as 255 and not as -1, which is kEnd.
  int peek(size_t ahead = 0) {
    if (pos + ahead < buffer.size()) return static_cast<unsigned char>(buffer[pos + ahead]);
    if (!fill(ahead + 1)) return kEnd;
    return static_cast<unsigned char>(buffer[pos + ahead]);
  }

  // The one place that consumes input, so line and column stay right as long as the scan functions
  // advance through it. The column counts bytes: a tab adds one, a two-byte UTF-8 character adds
  // two. At the end nothing moves.
  int take() {
    int c = peek();
    if (c == kEnd) return c;
    ++pos;
    if (c == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
    return c;
  }
};

// The input exists from the start, so the scan functions use it without a null check. Until a
// source is set it is empty and the first token is Y_TOKEN_EOF.
YScanner::YScanner() : input(std::make_unique<Input>()) {}
// Defined here because destroying the unique_ptr needs the complete Input, which the header only
// declares.
YScanner::~YScanner() = default;

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that passed is_digit() or is_hex_digit(); 'f' and 'F' both give 15.
int digit_value(int c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Makes the key under which a symbol is stored and looked up. Only ASCII letters are folded,
// whatever the locale. The current case_sensitive counts, and stored keys are not folded again, so
// set it before adding symbols.
std::string fold(const YScanner *scanner, std::string_view text) {
  std::string key(text);
  if (!scanner->config.case_sensitive)
    for (char &c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// Reports the line of the current token, not of a peeked one. Flushing stdout first keeps ordinary
// output ahead of the message when both go to the same place.
void default_msg_handler(YScanner *scanner, const char *message, bool is_error) {
  const char *name = scanner->input_name.empty() ? "<memory>" : scanner->input_name.c_str();
  fflush(stdout);
  fprintf(stderr, "%s:%u: %s: %s\n", name, scanner->line, is_error ? "error" : "warning", message);
  fflush(stderr);
}

// Result of one scan. The scan functions write the token here and not into the scanner, which lets
// a peek leave the current token untouched.
struct Scanned {
  YTokenType token = Y_TOKEN_NONE;
  YTokenValue value;
  yuint line = 1;
  yuint position = 0;
};

// Returns nothing, so that a scan function can end with "return error_token(...)". What was
// consumed by then stays consumed, and the next scan goes on behind it.
void error_token(Scanned &t, YErrorType error) {
  t.token = Y_TOKEN_ERROR;
  t.value.v_error = error;
}

// Reads a number whose first character is the current one.
void scan_number(YScanner *scanner, Scanned &t) {
  YScanner::Input &in = *scanner->input;
  const YScannerConfig &cfg = scanner->config;
  int radix = 10;
  YTokenType kind = Y_TOKEN_INT;
  // Without it "0x" followed by no digit would pass as the number 0.
  bool needs_digit = false;  // a radix prefix must be followed by a digit

  int c = in.peek();
  if (c == '$') {
    in.take();
    radix = 16;
    kind = Y_TOKEN_HEX;
    needs_digit = true;
  } else if (c == '0') {
    // A lone "0", or "0" before anything not matched below, keeps radix 10 and is read as an
    // ordinary digit by the loop. In "017" the leading zero is consumed here and only "17" reaches
    // the text.
    int next = in.peek(1);
    if (cfg.scan_hex && (next == 'x' || next == 'X')) {
      in.take();
      in.take();
      radix = 16;
      kind = Y_TOKEN_HEX;
      needs_digit = true;
    } else if (cfg.scan_binary && (next == 'b' || next == 'B')) {
      in.take();
      in.take();
      radix = 2;
      kind = Y_TOKEN_BINARY;
      needs_digit = true;
    } else if (cfg.scan_octal && is_digit(next)) {
      in.take();
      radix = 8;
      kind = Y_TOKEN_OCTAL;
    }
  }

  std::string text;  // the digits (and, for a float, the rest) as written
  bool overflow = false;
  bool bad_digit = false;
  yuint64 number = 0;
  // Tests before multiplying whether number * radix + d would pass the 64-bit maximum. The
  // overflow is only noted, as the digits may yet turn out to begin a float:
  // "99999999999999999999.5" is valid though its integer part does not fit.
  auto add_digit = [&](int d) {
    if (number > (std::numeric_limits<yuint64>::max() - static_cast<yuint64>(d)) /
                     static_cast<yuint64>(radix))
      overflow = true;
    number = number * static_cast<yuint64>(radix) + static_cast<yuint64>(d);
  };
  for (;;) {
    c = in.peek();
    // Radix 2 and 8 take every decimal digit, so "0b12" is one bad constant instead of "0b1"
    // followed by "2". The bad digit is judged after the float check, because "08.5" is a proper
    // float.
    if (radix == 16 ? !is_hex_digit(c) : !is_digit(c)) break;
    int d = digit_value(c);
    if (d >= radix) bad_digit = true;
    text += static_cast<char>(in.take());
    add_digit(d);
  }

  bool is_float = false;
  if (cfg.scan_float) {
    // In hex and binary a point counts only after a digit, so "0x1.5" is a radix error while "0x."
    // is reported as lacking digits. In hex an 'e' is a digit and was taken by the loop above.
    bool point = in.peek() == '.' && (radix == 10 || radix == 8 || !text.empty());
    bool exponent =
        (radix == 10 || radix == 8) && (in.peek() == 'e' || in.peek() == 'E') && !text.empty();
    if (point && radix != 10 && radix != 8) {
      in.take();
      return error_token(t, Y_ERR_FLOAT_RADIX);
    }
    if (point || exponent) {
      is_float = true;
      if (point) {
        text += static_cast<char>(in.take());
        while (is_digit(in.peek())) text += static_cast<char>(in.take());
      }
      // Reached after a point as well, so "1.5e3" gives 1500. A sign is optional but a digit must
      // follow: "2e" and "2e+" are malformed, with the characters read so far consumed.
      if (in.peek() == 'e' || in.peek() == 'E') {
        text += static_cast<char>(in.take());
        if (in.peek() == '+' || in.peek() == '-') text += static_cast<char>(in.take());
        if (!is_digit(in.peek())) return error_token(t, Y_ERR_FLOAT_MALFORMED);
        while (is_digit(in.peek())) text += static_cast<char>(in.take());
      }
    }
  }

  if (is_float) {
    // An octal-looking "017.5" is a decimal float; put the leading zero back.
    std::string full = (radix == 8 ? "0" : "") + text;
    double d = 0;
    // from_chars ignores the locale, so the point is a '.' everywhere. The end is checked too: the
    // whole text has to be the number.
    auto [end, ec] = std::from_chars(full.data(), full.data() + full.size(), d);
    if (ec == std::errc::result_out_of_range) return error_token(t, Y_ERR_NUMBER_TOO_LARGE);
    if (ec != std::errc() || end != full.data() + full.size())
      return error_token(t, Y_ERR_FLOAT_MALFORMED);
    t.token = Y_TOKEN_FLOAT;
    t.value.v_float = d;
    return;
  }
  // These checks come in order of precedence: a constant with both a bad digit and an overflow is
  // reported for the digit.
  if (needs_digit && text.empty()) return error_token(t, Y_ERR_NON_DIGIT_IN_CONST);
  if (bad_digit) return error_token(t, Y_ERR_DIGIT_RADIX);
  if (overflow) return error_token(t, Y_ERR_NUMBER_TOO_LARGE);

  t.value.v_int64 = number;
  t.token = cfg.numbers_2_int ? Y_TOKEN_INT : kind;
  // Looks at the kind after numbers_2_int was applied. With both options on "0x10" becomes the
  // float 16; with numbers_2_int off it stays Y_TOKEN_HEX and is not converted.
  if (cfg.int_2_float && t.token == Y_TOKEN_INT) {
    t.token = Y_TOKEN_FLOAT;
    t.value.v_float = static_cast<double>(number);
  }
  return;
}

// The current character must be the opening quote. Line feeds are allowed inside and count as
// lines; the token keeps the position of its opening quote.
void scan_string(YScanner *scanner, Scanned &t, int quote) {
  YScanner::Input &in = *scanner->input;
  in.take();
  std::string text;
  for (;;) {
    int c = in.take();
    if (c == YScanner::Input::kEnd) return error_token(t, Y_ERR_UNEXP_EOF_IN_STRING);
    if (c == quote) break;
    // Between single quotes a backslash is an ordinary character, so such a string cannot contain
    // its own quote.
    if (c == '\\' && quote == '"') {
      int e = in.take();
      switch (e) {
        case YScanner::Input::kEnd: return error_token(t, Y_ERR_UNEXP_EOF_IN_STRING);
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
          // One to three octal digits: "\101" goes 1, 8, 65 and gives 'A'. Three digits can reach
          // 511, so only the low eight bits are kept: "\777" gives byte 255.
          int value = e - '0';
          for (int i = 0; i < 2 && in.peek() >= '0' && in.peek() <= '7'; ++i)
            value = value * 8 + (in.take() - '0');
          text += static_cast<char>(value & 0xff);
          break;
        }
        default: text += static_cast<char>(e);  // "\\", "\"" and unknown escapes keep the character
      }
      continue;
    }
    text += static_cast<char>(c);
  }
  t.token = Y_TOKEN_STRING;
  t.value.v_string = std::move(text);
  return;
}

// The caller has checked the first character against the identifier_first set; the rest are taken
// while they belong to identifier_nth. The tests that follow are ordered, and the first match
// decides the kind.
void scan_identifier(YScanner *scanner, Scanned &t) {
  YScanner::Input &in = *scanner->input;
  const YScannerConfig &cfg = scanner->config;
  std::string text(1, static_cast<char>(in.take()));
  while (in.is(in.peek(), YScanner::Input::kNth)) text += static_cast<char>(in.take());

  // Comes before the symbol lookup, so with scan_identifier_1char off a one-letter symbol is not
  // found; the letter is returned as a character.
  if (text.size() == 1 && !cfg.scan_identifier_1char) {
    t.token = Y_TOKEN_CHAR;
    t.value.v_char = static_cast<unsigned char>(text[0]);
    return;
  }
  // Both sides are folded, so "null" matches too unless case_sensitive is on. The word wins over a
  // symbol of the same name.
  if (cfg.scan_identifier_NULL && fold(scanner, text) == fold(scanner, "NULL")) {
    t.token = Y_TOKEN_IDENTIFIER_NULL;
    return;
  }
  if (cfg.scan_symbols && !scanner->symbols.empty()) {
    // Null means "not found", so a symbol stored with a null value reads as a plain identifier.
    // For a symbol the name itself is not kept in the value.
    if (void *symbol = y_scanner_lookup_symbol(scanner, text.c_str())) {
      t.token = Y_TOKEN_SYMBOL;
      t.value.v_symbol = symbol;
      return;
    }
  }
  t.token = cfg.identifier_2_string ? Y_TOKEN_STRING : Y_TOKEN_IDENTIFIER;
  t.value.v_string = std::move(text);
  return;
}

// Reads one token by looking at its first character; skipped characters and dropped comments go
// round the loop. The order of the tests is the precedence: the comment opener beats strings, and
// digits beat identifiers even if the identifier_first set contains them.
void scan_token(YScanner *scanner, Scanned &t) {
  YScanner::Input &in = *scanner->input;
  const YScannerConfig &cfg = scanner->config;
  const char *pair = cfg.cpair_comment_single;
  in.refresh_classes(cfg);
  for (;;) {
    t.token = Y_TOKEN_NONE;
    t.value.v_string.clear();
    // Taken again on each round, so the position is that of the token and not of the blanks before
    // it. After two blanks the column is 2 and the position 3.
    t.line = in.line;
    t.position = in.column + 1;
    int c = in.peek();
    if (c == YScanner::Input::kEnd) {
      // The failure is returned once and cleared; at_end stays set, so the next scan gives
      // Y_TOKEN_EOF and a loop reading until the end still finishes.
      if (in.failed) {
        in.failed = false;
        return error_token(t, Y_ERR_READ_FAILED);
      }
      t.token = Y_TOKEN_EOF;
      return;
    }
    if (in.is(c, YScanner::Input::kSkip)) {
      in.take();
      continue;
    }
    // With char_2_token a NUL byte would become code 0, which is Y_TOKEN_EOF, and would look like
    // the end of the input.
    if (c == 0) {
      in.take();
      return error_token(t, Y_ERR_NUL_CHARACTER);
    }
    if (pair && pair[0] && c == static_cast<unsigned char>(pair[0])) {
      in.take();
      std::string text;
      int end = static_cast<unsigned char>(pair[1]);
      // The closing character is left unread. End of input closes the comment as well, without an
      // error.
      while (in.peek() != YScanner::Input::kEnd && in.peek() != end)
        text += static_cast<char>(in.take());
      if (cfg.skip_comment_single) continue;
      t.token = Y_TOKEN_COMMENT_SINGLE;
      t.value.v_string = std::move(text);
      return;
    }
    if (cfg.scan_comment_multi && c == '/' && in.peek(1) == '*') {
      in.take();
      in.take();
      std::string text;
      for (;;) {
        int d = in.take();
        if (d == YScanner::Input::kEnd) return error_token(t, Y_ERR_UNEXP_EOF_IN_COMMENT);
        if (d == '*' && in.peek() == '/') {
          in.take();
          break;
        }
        text += static_cast<char>(d);
      }
      if (cfg.skip_comment_multi) continue;
      t.token = Y_TOKEN_COMMENT_MULTI;
      t.value.v_string = std::move(text);
      return;
    }
    if ((c == '"' && cfg.scan_string_dq) || (c == '\'' && cfg.scan_string_sq))
      return scan_string(scanner, t, c);
    if (is_digit(c) || (c == '.' && cfg.scan_float && is_digit(in.peek(1))) ||
        (c == '$' && cfg.scan_hex_dollar && is_hex_digit(in.peek(1))))
      return scan_number(scanner, t);
    if (cfg.scan_identifier && in.is(c, YScanner::Input::kFirst))
      return scan_identifier(scanner, t);
    // Whatever matched nothing above is a single character. Signs normally end up here, so "-5" is
    // a '-' followed by the number 5.
    in.take();
    t.token = Y_TOKEN_CHAR;
    t.value.v_char = static_cast<yuint>(c);
    return;
  }
}

// Applies the conversions that replace the kind by a value. The value itself is kept, so v_char
// and v_symbol can still be read. For symbol_2_token the stored pointer is taken as an integer:
// register symbols with small numbers, above Y_TOKEN_LAST to keep them apart from the built-in
// kinds.
void next_converted(YScanner *scanner, Scanned &t) {
  scan_token(scanner, t);
  if (t.token == Y_TOKEN_CHAR && scanner->config.char_2_token)
    t.token = static_cast<YTokenType>(t.value.v_char);
  else if (t.token == Y_TOKEN_SYMBOL && scanner->config.symbol_2_token)
    t.token = static_cast<YTokenType>(reinterpret_cast<intptr_t>(t.value.v_symbol));
}

// Forgets the current and the peeked token; a token peeked from the old input would otherwise be
// returned first. Config, symbols, scope, input name and error count carry over to the new input.
void reset(YScanner *scanner) {
  scanner->token = Y_TOKEN_NONE;
  scanner->value = YTokenValue();
  scanner->line = 1;
  scanner->position = 0;
  scanner->next_token = Y_TOKEN_NONE;
  scanner->next_value = YTokenValue();
  scanner->next_line = 1;
  scanner->next_position = 0;
}

// Unprintable bytes are shown in octal, so byte 7 reads `\007'. A line feed gets words, as it
// would break the message line.
std::string char_text(unsigned c) {
  char buf[32];
  if (c == '\n') return "end of line";
  if (c >= 0x20 && c < 0x7f)
    snprintf(buf, sizeof buf, "character `%c'", static_cast<char>(c));
  else
    snprintf(buf, sizeof buf, "character `\\%03o'", c & 0xffu);
  return buf;
}

const char *error_text(YErrorType error) {
  switch (error) {
    case Y_ERR_UNEXP_EOF: return "unexpected end of file";
    case Y_ERR_UNEXP_EOF_IN_STRING: return "unterminated string constant";
    case Y_ERR_UNEXP_EOF_IN_COMMENT: return "unterminated comment";
    case Y_ERR_NON_DIGIT_IN_CONST: return "non-digit in constant";
    case Y_ERR_DIGIT_RADIX: return "digit beyond radix in constant";
    case Y_ERR_FLOAT_RADIX: return "non-decimal floating point constant";
    case Y_ERR_FLOAT_MALFORMED: return "malformed floating point constant";
    case Y_ERR_NUMBER_TOO_LARGE: return "constant too large";
    case Y_ERR_NUL_CHARACTER: return "NUL character in input";
    case Y_ERR_READ_FAILED: return "failed to read input";
    case Y_ERR_UNKNOWN: break;
  }
  return "unknown error";
}

// Names a token kind; with a value, also what was read.
std::string describe(YTokenType token, const YTokenValue *value, const char *identifier_spec,
                     const char *symbol_spec, const char *symbol_name) {
  const char *ident = identifier_spec ? identifier_spec : "identifier";
  const char *symbol = symbol_spec ? symbol_spec : "symbol";
  char buf[64];
  switch (token) {
    case Y_TOKEN_EOF: return "end of file";
    case Y_TOKEN_CHAR: return value ? char_text(value->v_char) : "character";
    case Y_TOKEN_ERROR: return value ? error_text(value->v_error) : "error";
    case Y_TOKEN_IDENTIFIER:
      return value ? std::string(ident) + " `" + value->v_string + "'" : ident;
    case Y_TOKEN_IDENTIFIER_NULL: return value ? std::string(ident) + " `NULL'" : ident;
    case Y_TOKEN_SYMBOL:
      // A wanted symbol can be named because the caller supplies its name; for a symbol that was
      // read only the general word is used.
      if (!value && symbol_name) return std::string(symbol) + " `" + symbol_name + "'";
      return symbol;
    case Y_TOKEN_BINARY:
    case Y_TOKEN_OCTAL:
    case Y_TOKEN_INT:
    case Y_TOKEN_HEX:
      if (!value) return "number";
      snprintf(buf, sizeof buf, "number `%llu'", static_cast<unsigned long long>(value->v_int64));
      return buf;
    case Y_TOKEN_FLOAT:
      if (!value) return "number";
      snprintf(buf, sizeof buf, "number `%g'", value->v_float);
      return buf;
    case Y_TOKEN_STRING:
      return value ? "string constant \"" + value->v_string + "\"" : "string constant";
    case Y_TOKEN_COMMENT_SINGLE:
    case Y_TOKEN_COMMENT_MULTI: return "comment";
    case Y_TOKEN_NONE: return "nothing";
    default:
      // Kinds below 256 are characters converted by char_2_token.
      if (token >= 0 && token < 256) return char_text(static_cast<unsigned>(token));
      return symbol;  // a symbol turned into its own kind
  }
}

// The count is raised before the handler runs, so the handler sees it including this error;
// warnings do not count. The message is freed afterwards, so a handler that keeps it must copy it.
void report(YScanner *scanner, bool is_error, const char *format, va_list args) {
  char *message = nullptr;
  if (vasprintf(&message, format, args) < 0) return;
  if (is_error) ++scanner->parse_errors;
  (scanner->msg_handler ? scanner->msg_handler : default_msg_handler)(scanner, message, is_error);
  free(message);
}

}  // namespace

// The config is copied, but its character sets are pointers, so those strings must outlive their
// use by the scanner. A null config leaves the defaults. The result is freed with
// y_scanner_destroy().
YScanner *y_scanner_new(const YScannerConfig *config) {
  auto *scanner = new YScanner;
  if (config) scanner->config = *config;
  return scanner;
}

void y_scanner_destroy(YScanner *scanner) { delete scanner; }

void y_scanner_input_file(YScanner *scanner, int fd) {
  y_return_if_fail(scanner != nullptr);
  y_return_if_fail(fd >= 0);
  *scanner->input = YScanner::Input();
  scanner->input->fd = fd;
  reset(scanner);
}

// Null is accepted for an empty text. Setting at_end tells fill() that the buffer already holds
// everything.
void y_scanner_input_text(YScanner *scanner, const char *text, size_t length) {
  y_return_if_fail(scanner != nullptr);
  y_return_if_fail(text != nullptr || length == 0);
  *scanner->input = YScanner::Input();
  if (length) scanner->input->buffer.assign(text, length);
  scanner->input->at_end = true;
  reset(scanner);
}

// Scans only if nothing is pending, so repeated peeks return the same token. A pending token keeps
// the config and scope it was scanned with; changes to either apply from the next scan on.
YTokenType y_scanner_peek_next_token(YScanner *scanner) {
  y_return_val_if_fail(scanner != nullptr, Y_TOKEN_EOF);
  if (scanner->next_token == Y_TOKEN_NONE) {
    Scanned t;
    next_converted(scanner, t);
    scanner->next_token = t.token;
    scanner->next_value = std::move(t.value);
    scanner->next_line = t.line;
    scanner->next_position = t.position;
  }
  return scanner->next_token;
}

// Moves the pending token, scanned now if there was none, into the current fields. At the end of
// input it can be called again and returns Y_TOKEN_EOF each time.
YTokenType y_scanner_get_next_token(YScanner *scanner) {
  y_return_val_if_fail(scanner != nullptr, Y_TOKEN_EOF);
  y_scanner_peek_next_token(scanner);
  scanner->token = scanner->next_token;
  // This overwrites the previous value, including the string behind v_identifier(); copy what must
  // outlast the next call.
  scanner->value = std::move(scanner->next_value);
  scanner->line = scanner->next_line;
  scanner->position = scanner->next_position;
  scanner->next_token = Y_TOKEN_NONE;
  scanner->next_value = YTokenValue();
  return scanner->token;
}

YTokenType y_scanner_cur_token(YScanner *scanner) { return scanner->token; }
const YTokenValue &y_scanner_cur_value(YScanner *scanner) { return scanner->value; }
yuint y_scanner_cur_line(YScanner *scanner) { return scanner->line; }
yuint y_scanner_cur_position(YScanner *scanner) { return scanner->position; }

// Peeks, so it may read input, but the token stays pending for the next get.
bool y_scanner_eof(YScanner *scanner) { return y_scanner_peek_next_token(scanner) == Y_TOKEN_EOF; }

yuint y_scanner_set_scope(YScanner *scanner, yuint scope_id) {
  yuint old = scanner->scope_id;
  scanner->scope_id = scope_id;
  return old;
}

// Adding a name again in the same scope replaces its value. The pointer is stored as it is and
// never freed by the scanner.
void y_scanner_scope_add_symbol(YScanner *scanner, yuint scope_id, const char *symbol,
                                void *value) {
  y_return_if_fail(scanner != nullptr && symbol != nullptr);
  scanner->symbols[{scope_id, fold(scanner, symbol)}] = value;
}

void y_scanner_scope_remove_symbol(YScanner *scanner, yuint scope_id, const char *symbol) {
  y_return_if_fail(scanner != nullptr && symbol != nullptr);
  scanner->symbols.erase({scope_id, fold(scanner, symbol)});
}

void *y_scanner_scope_lookup_symbol(YScanner *scanner, yuint scope_id, const char *symbol) {
  y_return_val_if_fail(scanner != nullptr && symbol != nullptr, nullptr);
  auto it = scanner->symbols.find({scope_id, fold(scanner, symbol)});
  return it == scanner->symbols.end() ? nullptr : it->second;
}

// The current scope is searched first, so its symbols hide those of scope 0. This is also the
// lookup that scan_identifier() uses.
void *y_scanner_lookup_symbol(YScanner *scanner, const char *symbol) {
  void *value = y_scanner_scope_lookup_symbol(scanner, scanner->scope_id, symbol);
  if (!value && scanner->config.scope_0_fallback && scanner->scope_id != 0)
    value = y_scanner_scope_lookup_symbol(scanner, 0, symbol);
  return value;
}

void y_scanner_error(YScanner *scanner, const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(scanner, true, format, args);
  va_end(args);
}

void y_scanner_warn(YScanner *scanner, const char *format, ...) {
  va_list args;
  va_start(args, format);
  report(scanner, false, format, args);
  va_end(args);
}

// Describes the current token, so the offending token must have been fetched with get, not just
// peeked. Wanting an identifier and reading 5 gives "unexpected number `5', expected identifier".
std::string y_scanner_unexp_token_text(YScanner *scanner, YTokenType expected_token,
                                       const char *identifier_spec, const char *symbol_spec,
                                       const char *symbol_name, const char *message) {
  std::string text;
  // For an error token the scan error is the whole explanation, and the expected kind is left out.
  if (scanner->token == Y_TOKEN_ERROR) {
    text = error_text(scanner->value.v_error);
  } else {
    text = "unexpected " +
           describe(scanner->token, &scanner->value, identifier_spec, symbol_spec, symbol_name);
    if (expected_token != Y_TOKEN_NONE)
      text += ", expected " +
              describe(expected_token, nullptr, identifier_spec, symbol_spec, symbol_name);
  }
  if (message && *message) text += std::string(" - ") + message;
  return text;
}

void y_scanner_unexp_token(YScanner *scanner, YTokenType expected_token,
                           const char *identifier_spec, const char *symbol_spec,
                           const char *symbol_name, const char *message, bool is_error) {
  y_return_if_fail(scanner != nullptr);
  std::string text = y_scanner_unexp_token_text(scanner, expected_token, identifier_spec,
                                                symbol_spec, symbol_name, message);
  // The text may quote input that contains a percent sign, so it is passed as an argument and not
  // as the format.
  if (is_error)
    y_scanner_error(scanner, "%s", text.c_str());
  else
    y_scanner_warn(scanner, "%s", text.c_str());
}
