// A configurable lexical scanner: identifiers, numbers, quoted strings,
// comments and single characters, with line and position tracking and an
// optional scoped symbol table. Reads from a text buffer or a descriptor.
#pragma once

#include <ylem/ytypes.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// Token kinds. A single character that forms no other token is returned as
// its own code (0 to 255) when char_2_token is on; 0 is the end of input.
enum YTokenType : int {
  Y_TOKEN_EOF = 0,
  Y_TOKEN_LEFT_PAREN = '(',
  Y_TOKEN_RIGHT_PAREN = ')',
  Y_TOKEN_LEFT_CURLY = '{',
  Y_TOKEN_RIGHT_CURLY = '}',
  Y_TOKEN_LEFT_BRACE = '[',
  Y_TOKEN_RIGHT_BRACE = ']',
  Y_TOKEN_EQUAL_SIGN = '=',
  Y_TOKEN_COMMA = ',',
  Y_TOKEN_NONE = 256,
  Y_TOKEN_ERROR,
  Y_TOKEN_CHAR,
  Y_TOKEN_BINARY,
  Y_TOKEN_OCTAL,
  Y_TOKEN_INT,
  Y_TOKEN_HEX,
  Y_TOKEN_FLOAT,
  Y_TOKEN_STRING,
  Y_TOKEN_SYMBOL,
  Y_TOKEN_IDENTIFIER,
  Y_TOKEN_IDENTIFIER_NULL,
  Y_TOKEN_COMMENT_SINGLE,
  Y_TOKEN_COMMENT_MULTI,
  Y_TOKEN_LAST
};

// What went wrong, for a Y_TOKEN_ERROR token.
enum YErrorType : int {
  Y_ERR_UNKNOWN,
  Y_ERR_UNEXP_EOF,
  Y_ERR_UNEXP_EOF_IN_STRING,
  Y_ERR_UNEXP_EOF_IN_COMMENT,
  Y_ERR_NON_DIGIT_IN_CONST,
  Y_ERR_DIGIT_RADIX,
  Y_ERR_FLOAT_RADIX,
  Y_ERR_FLOAT_MALFORMED,
  Y_ERR_NUMBER_TOO_LARGE,
  Y_ERR_NUL_CHARACTER,
  Y_ERR_READ_FAILED,
};

struct YScannerConfig {
  // Character sets.
  const char *cset_skip_characters = " \t\n";
  const char *cset_identifier_first = "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const char *cset_identifier_nth =
      "abcdefghijklmnopqrstuvwxyz_0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Two characters: the one that opens a single-line comment and the one that
  // ends it. The end character is not part of the comment: it is scanned
  // next, so a line feed that ends a comment still counts as a line feed.
  const char *cpair_comment_single = "#\n";

  bool case_sensitive = false;      // for symbol lookup and the NULL word
  bool skip_comment_multi = true;   // "/* ... */" comments are dropped
  bool skip_comment_single = true;  // single-line comments are dropped
  bool scan_comment_multi = true;   // recognise "/* ... */" at all
  bool scan_identifier = true;
  bool scan_identifier_1char = false;  // a one-character name is an identifier
  bool scan_identifier_NULL = false;   // "NULL" is Y_TOKEN_IDENTIFIER_NULL
  bool scan_symbols = true;            // identifiers are looked up as symbols
  bool scan_binary = false;            // "0b101"
  bool scan_octal = true;              // "017"
  bool scan_float = true;              // "1.5", "2e3", ".5"
  bool scan_hex = true;                // "0x1f"
  bool scan_hex_dollar = false;        // "$1f"
  bool scan_string_sq = true;          // 'text', no escapes
  bool scan_string_dq = true;          // "text", with backslash escapes
  bool numbers_2_int = true;           // binary, octal and hex come back as Y_TOKEN_INT
  bool int_2_float = false;            // every integer comes back as Y_TOKEN_FLOAT
  bool identifier_2_string = false;    // identifiers come back as Y_TOKEN_STRING
  bool char_2_token = true;            // a Y_TOKEN_CHAR comes back as its own code
  bool symbol_2_token = false;         // a symbol comes back as its value as the kind
  bool scope_0_fallback = false;       // symbols of scope 0 are seen from every scope
  bool store_int64 = false;            // integers are always kept in 64 bits in v_int64
};

struct YTokenValue {
  void *v_symbol = nullptr;
  std::string v_string;  // identifier, string or comment text
  yuint64 v_int64 = 0;   // integers of every radix
  double v_float = 0;
  yuint v_char = 0;
  YErrorType v_error = Y_ERR_UNKNOWN;

  const char *v_identifier() const { return v_string.c_str(); }
};

struct YScanner;
// Receives the scanner's error and warning reports. The default handler
// writes "NAME:LINE: error: MESSAGE" (or "warning") to standard error.
using YScannerMsgFunc = void (*)(YScanner *scanner, const char *message, bool is_error);

struct YScanner {
  YScannerConfig config;
  void *user_data = nullptr;
  std::string input_name;  // used in reports; empty means "<memory>"
  yuint parse_errors = 0;  // reports made with is_error

  // The token read last, and where it began (line from 1, position from 1).
  YTokenType token = Y_TOKEN_NONE;
  YTokenValue value;
  yuint line = 1;
  yuint position = 0;

  // The token seen by the last peek, Y_TOKEN_NONE when nothing is pending.
  YTokenType next_token = Y_TOKEN_NONE;
  YTokenValue next_value;
  yuint next_line = 1;
  yuint next_position = 0;

  YScannerMsgFunc msg_handler = nullptr;

  // Internal state.
  struct Input;
  std::unique_ptr<Input> input;
  yuint scope_id = 0;
  std::map<std::pair<yuint, std::string>, void *> symbols;

  YScanner();
  ~YScanner();
};

YScanner *y_scanner_new(const YScannerConfig *config);
void y_scanner_destroy(YScanner *scanner);

// Starts afresh on a descriptor (read as needed; not closed by the scanner)
// or on a copy of a text.
void y_scanner_input_file(YScanner *scanner, int fd);
void y_scanner_input_text(YScanner *scanner, const char *text, size_t length);

YTokenType y_scanner_get_next_token(YScanner *scanner);
YTokenType y_scanner_peek_next_token(YScanner *scanner);
YTokenType y_scanner_cur_token(YScanner *scanner);
const YTokenValue &y_scanner_cur_value(YScanner *scanner);
yuint y_scanner_cur_line(YScanner *scanner);
yuint y_scanner_cur_position(YScanner *scanner);
bool y_scanner_eof(YScanner *scanner);

// Symbols, per scope. Returns the previous scope.
yuint y_scanner_set_scope(YScanner *scanner, yuint scope_id);
void y_scanner_scope_add_symbol(YScanner *scanner, yuint scope_id, const char *symbol, void *value);
void y_scanner_scope_remove_symbol(YScanner *scanner, yuint scope_id, const char *symbol);
void *y_scanner_scope_lookup_symbol(YScanner *scanner, yuint scope_id, const char *symbol);
void *y_scanner_lookup_symbol(YScanner *scanner, const char *symbol);

// Reports through the message handler and counts errors.
void y_scanner_error(YScanner *scanner, const char *format, ...) Y_GNUC_PRINTF(2, 3);
void y_scanner_warn(YScanner *scanner, const char *format, ...) Y_GNUC_PRINTF(2, 3);

// Reports that the current token was not the expected kind. identifier_spec
// names identifiers ("identifier" when null), symbol_spec names symbols
// ("symbol" when null); symbol_name is the symbol that was wanted, when the
// expected kind is Y_TOKEN_SYMBOL; message, when given, is appended.
void y_scanner_unexp_token(YScanner *scanner, YTokenType expected_token,
                           const char *identifier_spec, const char *symbol_spec,
                           const char *symbol_name, const char *message, bool is_error);

// The text y_scanner_unexp_token reports, without reporting it.
std::string y_scanner_unexp_token_text(YScanner *scanner, YTokenType expected_token,
                                       const char *identifier_spec, const char *symbol_spec,
                                       const char *symbol_name, const char *message);
