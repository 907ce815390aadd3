// Tests of the scanner under the configurations its users set.
#include "ylem/scanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The configuration a signature-line reader uses: line feeds are tokens.
YScannerConfig line_config() {
  YScannerConfig c;
  // Line feed is left out of the skipped set, so it reaches the caller as a token of its own,
  // which render prints as LF.
  c.cset_skip_characters = " \t\r";
  return c;
}

// Renders every token up to the end of input, e.g. "id:VOID ':' int:3 eof".
std::string render(YScanner *s) {
  std::string out;
  for (;;) {
    YTokenType t = y_scanner_get_next_token(s);
    // Fetched after the read, so that the value belongs to the token just returned in t.
    const YTokenValue &v = y_scanner_cur_value(s);
    // The blank goes before each token but the first, and before eof as well: empty input renders
    // as "eof", a lone name as "id:VOID eof".
    if (!out.empty()) out += ' ';
    switch (t) {
      case Y_TOKEN_EOF: return out + "eof";
      case Y_TOKEN_IDENTIFIER: out += "id:" + v.v_string; break;
      case Y_TOKEN_IDENTIFIER_NULL: out += "null"; break;
      case Y_TOKEN_STRING: out += "str:" + v.v_string; break;
      case Y_TOKEN_INT: out += "int:" + std::to_string(v.v_int64); break;
      case Y_TOKEN_HEX: out += "hex:" + std::to_string(v.v_int64); break;
      case Y_TOKEN_OCTAL: out += "oct:" + std::to_string(v.v_int64); break;
      case Y_TOKEN_BINARY: out += "bin:" + std::to_string(v.v_int64); break;
      case Y_TOKEN_FLOAT: {
        char buf[32];
        // %g drops trailing zeros and plain exponents, so 2e3 prints as 2000 and .25 as 0.25, the
        // forms the tables expect.
        snprintf(buf, sizeof buf, "float:%g", v.v_float);
        out += buf;
        break;
      }
      case Y_TOKEN_SYMBOL:
        // The tests register small integers cast to pointers as symbols, so the pointer is printed
        // as a number: 300 gives "sym:300".
        out += "sym:" + std::to_string(reinterpret_cast<intptr_t>(v.v_symbol));
        break;
      case Y_TOKEN_CHAR: out += "char:" + std::string(1, static_cast<char>(v.v_char)); break;
      case Y_TOKEN_COMMENT_SINGLE: out += "comment1:" + v.v_string; break;
      case Y_TOKEN_COMMENT_MULTI: out += "comment2:" + v.v_string; break;
      case Y_TOKEN_ERROR:
        // The numeric code is printed, so the Errors table pins the values of the error
        // enumeration and not merely that scanning failed.
        out += "error:" + std::to_string(v.v_error);
        return out;  // stop: the rest is not what the case is about
      default:
        // A token below 256 is the character itself, and the cast back to char keeps a byte such
        // as 0xe9 unchanged. Larger kinds without a case of their own print as numbers, which is
        // how symbols used as token kinds show up.
        if (t == '\n')
          out += "LF";
        else if (t < 256)
          out += std::string("'") + static_cast<char>(t) + "'";
        else
          out += "kind:" + std::to_string(t);
    }
  }
}

// Scans text with a scanner made just for this call, so no scope, position or pending token
// carries over between table rows. The tweak changes the line configuration before the scanner is
// created; an empty std::function tests false and is skipped.
std::string scan(const std::string &text, const std::function<void(YScannerConfig &)> &tweak = {}) {
  YScannerConfig config = line_config();
  if (tweak) tweak(config);
  YScanner *s = y_scanner_new(&config);
  // The length is passed explicitly, so a NUL byte inside text reaches the scanner instead of
  // ending the input.
  y_scanner_input_text(s, text.data(), text.size());
  std::string out = render(s);
  y_scanner_destroy(s);
  return out;
}

// One row of a table: the input and its complete rendering, so an extra or a missing token fails
// the row too.
struct Case {
  const char *input;
  const char *tokens;
};

TEST(Scanner, SignatureLineConfiguration) {
  const Case cases[] = {
      {"VOID:INT,BOOL\n", "id:VOID ':' id:INT ',' id:BOOL LF eof"},
      {"  VOID\t: INT\r\n\n", "id:VOID ':' id:INT LF LF eof"},
      {"# only a comment\nVOID:VOID # trailing\n", "LF id:VOID ':' id:VOID LF eof"},
      {"/* multi\nline */VOID", "id:VOID eof"},
      {"A:b_1", "'A' ':' id:b_1 eof"},  // one-character names are plain characters
      {"NULL _x x9", "id:NULL id:_x id:x9 eof"},
      {"void Void", "id:void id:Void eof"},  // text as written, whatever the case
      {"12 017 0x1F 1.5 .25 2e3", "int:12 int:15 int:31 float:1.5 float:0.25 float:2000 eof"},
      {"'it''s' \"a\\tb\\\"c\\101\"", "str:it str:s str:a\tb\"cA eof"},
      {"$1f 0b11", "'$' int:1 'f' int:0 id:b11 eof"},
      {"\xe9-", "'\xe9' '-' eof"},
  };
  for (const Case &c : cases) EXPECT_EQ(scan(c.input), c.tokens) << c.input;
}

TEST(Scanner, Errors) {
  // Each of these inputs fails on its first token, so the rendering holds nothing but the error.
  const Case cases[] = {
      {"'open", "error:2"},
      {"/* open", "error:3"},
      {"0x", "error:4"},
      {"09", "error:5"},
      {"0x1.5", "error:6"},
      {"1e+", "error:7"},
      {"99999999999999999999", "error:8"},
  };
  for (const Case &c : cases) EXPECT_EQ(scan(c.input), c.tokens) << c.input;
  // Kept out of the table because a plain C string would end at the NUL. The name before it is
  // still delivered, and the error comes with the next token.
  EXPECT_EQ(scan(std::string("ab\0", 3)), "id:ab error:9");
}

TEST(Scanner, ConfigurationSwitches) {
  struct Switch {
    const char *input;
    // Applied on top of line_config, so a row states just what differs from it.
    std::function<void(YScannerConfig &)> tweak;
    const char *tokens;
  };
  // In the ':' row the rendering "char::" is the prefix "char:" followed by the colon itself, and
  // in the row without single-quoted strings ''' is a quote character between render's own quotes.
  // The ';' row shows that the LF ending a comment stays a token even when the comment pair is
  // replaced.
  const Switch cases[] = {
      {"017 0x10 0b101",
       [](YScannerConfig &c) {
         // With this off a number keeps the kind of its notation, so 017 is oct:15 and 0x10 is
         // hex:16; the value is converted either way.
         c.numbers_2_int = false;
         c.scan_binary = true;
       },
       "oct:15 hex:16 bin:5 eof"},
      {"$ff", [](YScannerConfig &c) { c.scan_hex_dollar = true; }, "int:255 eof"},
      {"1.5", [](YScannerConfig &c) { c.scan_float = false; }, "int:1 '.' int:5 eof"},
      {"017", [](YScannerConfig &c) { c.scan_octal = false; }, "int:17 eof"},
      {"7", [](YScannerConfig &c) { c.int_2_float = true; }, "float:7 eof"},
      {"a b", [](YScannerConfig &c) { c.scan_identifier_1char = true; }, "id:a id:b eof"},
      {"null", [](YScannerConfig &c) { c.scan_identifier_NULL = true; }, "null eof"},
      {"NULL",
       [](YScannerConfig &c) {
         c.scan_identifier_NULL = true;
         // With case_sensitive on, just the upper-case spelling is the null token; the next row
         // shows that "null" then stays an identifier.
         c.case_sensitive = true;
       },
       "null eof"},
      {"null",
       [](YScannerConfig &c) {
         c.scan_identifier_NULL = true;
         c.case_sensitive = true;
       },
       "id:null eof"},
      {"ab", [](YScannerConfig &c) { c.identifier_2_string = true; }, "str:ab eof"},
      {"ab", [](YScannerConfig &c) { c.scan_identifier = false; }, "'a' 'b' eof"},
      {":", [](YScannerConfig &c) { c.char_2_token = false; }, "char:: eof"},
      {"'x'", [](YScannerConfig &c) { c.scan_string_sq = false; }, "''' 'x' ''' eof"},
      {"#c\nx1", [](YScannerConfig &c) { c.skip_comment_single = false; },
       "comment1:c LF id:x1 eof"},
      {"/*c*/", [](YScannerConfig &c) { c.skip_comment_multi = false; }, "comment2:c eof"},
      {"/*c*/", [](YScannerConfig &c) { c.scan_comment_multi = false; }, "'/' '*' 'c' '*' '/' eof"},
      {";; x1\ny1", [](YScannerConfig &c) { c.cpair_comment_single = ";\n"; }, "LF id:y1 eof"},
      {"a1\nb1", [](YScannerConfig &c) { c.cset_skip_characters = " \n"; }, "id:a1 id:b1 eof"},
  };
  for (const Switch &c : cases) EXPECT_EQ(scan(c.input, c.tweak), c.tokens) << c.input;
}

TEST(Scanner, Symbols) {
  YScannerConfig config = line_config();
  YScanner *s = y_scanner_new(&config);
  // The values lie above 255, so once symbols serve as token kinds further down they cannot be
  // mistaken for characters. Alpha is found as alpha and ALPHA because matching ignores case here.
  y_scanner_scope_add_symbol(s, 0, "Alpha", reinterpret_cast<void *>(300));
  y_scanner_scope_add_symbol(s, 1, "beta", reinterpret_cast<void *>(301));
  const char text[] = "alpha beta ALPHA";
  y_scanner_input_text(s, text, strlen(text));
  EXPECT_EQ(render(s), "sym:300 id:beta sym:300 eof");

  // Without the fallback a lookup sees just the current scope, so alpha from scope 0 turns back
  // into an identifier.
  y_scanner_set_scope(s, 1);
  y_scanner_input_text(s, text, strlen(text));
  EXPECT_EQ(render(s), "id:alpha sym:301 id:ALPHA eof");

  // Changed on the live scanner, whose own config it reads for the next input. The scope is still
  // 1, so alpha now resolves through scope 0, and symbol_2_token makes the token kind the symbol's
  // value.
  s->config.scope_0_fallback = true;
  s->config.symbol_2_token = true;
  y_scanner_input_text(s, text, strlen(text));
  EXPECT_EQ(render(s), "kind:300 kind:301 kind:300 eof");

  // Removed under another spelling than it was added with. The fallback is still on, so the null
  // lookup shows that scope 0 no longer holds it.
  y_scanner_scope_remove_symbol(s, 0, "ALPHA");
  EXPECT_EQ(y_scanner_lookup_symbol(s, "alpha"), nullptr);
  y_scanner_destroy(s);
}

TEST(Scanner, PeekLinesAndPositions) {
  YScannerConfig config = line_config();
  YScanner *s = y_scanner_new(&config);
  const char text[] = "VOID:INT\n\n  BOOL , x1";
  y_scanner_input_text(s, text, strlen(text));

  EXPECT_EQ(y_scanner_peek_next_token(s), Y_TOKEN_IDENTIFIER);
  EXPECT_EQ(s->next_token, Y_TOKEN_IDENTIFIER);
  EXPECT_EQ(y_scanner_peek_next_token(s), Y_TOKEN_IDENTIFIER);  // peeking twice reads nothing
  // Peeking fills next_token and leaves the current token alone, which is still NONE because
  // nothing has been consumed.
  EXPECT_EQ(y_scanner_cur_token(s), Y_TOKEN_NONE);

  struct Want {
    int token;
    const char *text;
    // Both count from 1 and name the token's first character: in "VOID:INT" the colon is at
    // position 5 and INT at 6. A line feed belongs to the line it ends, hence 1, 9 for the first
    // one.
    unsigned line, position;
  };
  const Want wants[] = {
      {Y_TOKEN_IDENTIFIER, "VOID", 1, 1},
      {':', "", 1, 5},
      {Y_TOKEN_IDENTIFIER, "INT", 1, 6},
      {'\n', "", 1, 9},
      {'\n', "", 2, 1},
      {Y_TOKEN_IDENTIFIER, "BOOL", 3, 3},
      {',', "", 3, 8},
      {Y_TOKEN_IDENTIFIER, "x1", 3, 10},
      {Y_TOKEN_EOF, "", 3, 12},
  };
  for (const Want &w : wants) {
    EXPECT_EQ(y_scanner_get_next_token(s), w.token);
    // Tokens without text must leave the string empty; INT left over from the token before would
    // fail the line feed's row.
    EXPECT_EQ(s->value.v_string, w.text);
    EXPECT_EQ(y_scanner_cur_line(s), w.line) << w.text;
    EXPECT_EQ(y_scanner_cur_position(s), w.position) << w.text;
  }
  EXPECT_TRUE(y_scanner_eof(s));
  y_scanner_destroy(s);
}

TEST(Scanner, ReadsADescriptorInPieces) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Far more than one read's worth, written slowly enough to arrive in pieces.
  std::string line = "VOID:INT,BOOLEAN # note\n";
  // The writer needs its own thread: 5000 lines of 24 bytes are 120000 bytes, more than a Linux
  // pipe holds by default, so writing them all before reading would block forever.
  std::thread writer([&] {
    for (int i = 0; i < 5000; ++i) {
      ssize_t n = write(fds[1], line.data(), line.size());
      (void)n;
    }
    // The reader gets end of file once the write end is closed; without this the loop below would
    // wait for more input.
    close(fds[1]);
  });
  YScannerConfig config = line_config();
  YScanner *s = y_scanner_new(&config);
  y_scanner_input_file(s, fds[0]);
  int identifiers = 0, lines = 0;
  for (YTokenType t; (t = y_scanner_get_next_token(s)) != Y_TOKEN_EOF;) {
    if (t == Y_TOKEN_IDENTIFIER) ++identifiers;
    if (t == '\n') ++lines;
  }
  // Joined after the loop, since a writer blocked on a full pipe cannot finish until it is
  // drained. The read end stays open until then, so no write hits a pipe without a reader.
  writer.join();
  close(fds[0]);
  // Three names a line; "note" sits in the comment and does not count.
  EXPECT_EQ(identifiers, 15000);
  EXPECT_EQ(lines, 5000);
  EXPECT_EQ(y_scanner_cur_line(s), 5001u);
  y_scanner_destroy(s);
}

TEST(Scanner, UnexpectedTokenReports) {
  struct Report {
    const char *input;
    int expected;
    const char *message;
    const char *text;
  };
  // The noun given for identifiers serves for the token found and the token expected alike. NONE
  // leaves out the expected part, an extra message follows a dash, and an unterminated string is
  // reported as the scan error alone.
  const Report cases[] = {
      {"INT", ':', nullptr, "unexpected type name `INT', expected character `:'"},
      {":", Y_TOKEN_IDENTIFIER, nullptr, "unexpected character `:', expected type name"},
      {"", '\n', nullptr, "unexpected end of file, expected end of line"},
      {"12", Y_TOKEN_IDENTIFIER, "more", "unexpected number `12', expected type name - more"},
      {"\"s", Y_TOKEN_IDENTIFIER, nullptr, "unterminated string constant"},
      {"\"s\"", Y_TOKEN_NONE, nullptr, "unexpected string constant \"s\""},
  };
  for (const Report &c : cases) {
    YScannerConfig config = line_config();
    YScanner *s = y_scanner_new(&config);
    y_scanner_input_text(s, c.input, strlen(c.input));
    // The report describes the current token, so one has to be read first.
    y_scanner_get_next_token(s);
    EXPECT_EQ(y_scanner_unexp_token_text(s, static_cast<YTokenType>(c.expected), "type name",
                                         nullptr, nullptr, c.message),
              c.text);
    y_scanner_destroy(s);
  }
}

TEST(Scanner, MessageHandlerGetsReports) {
  YScannerConfig config = line_config();
  YScanner *s = y_scanner_new(&config);
  std::vector<std::string> seen;
  s->user_data = &seen;
  // The lambda captures nothing and reaches the vector through user_data, which therefore has to
  // be set before the first report.
  s->msg_handler = [](YScanner *sc, const char *message, bool is_error) {
    auto *out = static_cast<std::vector<std::string> *>(sc->user_data);
    out->push_back(std::string(is_error ? "E " : "W ") + sc->input_name + ":" +
                   std::to_string(sc->line) + " " + message);
  };
  s->input_name = "sigs.list";
  const char text[] = "\nVOID INT";
  y_scanner_input_text(s, text, strlen(text));
  y_scanner_get_next_token(s);
  y_scanner_get_next_token(s);
  y_scanner_get_next_token(s);
  y_scanner_unexp_token(s, static_cast<YTokenType>(':'), "type name", nullptr, nullptr, nullptr,
                        true);
  y_scanner_warn(s, "odd %d", 7);
  // Asserted, because the next lines index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "E sigs.list:2 unexpected type name `INT', expected character `:'");
  EXPECT_EQ(seen[1], "W sigs.list:2 odd 7");
  // The error counts and the warning does not.
  EXPECT_EQ(s->parse_errors, 1u);
  y_scanner_destroy(s);
}

}  // namespace
