// Scanner on arbitrary text; the first two bytes pick the configuration
// switches so that every scanning path is reached.
#include "ylem/scanner.h"

#include <cstddef>
#include <cstdint>

// Sets up a scanner, reads tokens until end of file and formats an unexpected-token message after
// each other one. Inputs shorter than two bytes keep the default switches and are scanned whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  YScannerConfig config;
  config.cset_skip_characters = " \t\r";
  if (size >= 2) {
    // The first byte is the low one: 0x01 0x08 gives 0x0801, which sets case_sensitive (1) and
    // scan_float (2048).
    unsigned bits = data[0] | (data[1] << 8);
    config.case_sensitive = bits & 1;
    config.skip_comment_single = bits & 2;
    config.skip_comment_multi = bits & 4;
    config.scan_identifier_1char = bits & 8;
    config.scan_identifier_NULL = bits & 16;
    config.scan_binary = bits & 32;
    config.scan_hex_dollar = bits & 64;
    config.numbers_2_int = bits & 128;
    config.int_2_float = bits & 256;
    config.identifier_2_string = bits & 512;
    config.char_2_token = bits & 1024;
    config.scan_float = bits & 2048;
    config.symbol_2_token = bits & 4096;
    data += 2;
    size -= 2;
  }
  YScanner *scanner = y_scanner_new(&config);
  y_scanner_scope_add_symbol(scanner, 0, "VOID", reinterpret_cast<void *>(300));
  y_scanner_input_text(scanner, reinterpret_cast<const char *>(data), size);
  // At most size + 2 tokens are read, so the loop ends even if end of file is never reported.
  for (size_t i = 0; i <= size + 1; ++i) {
    YTokenType token = y_scanner_get_next_token(scanner);
    if (token == Y_TOKEN_EOF) break;
    y_scanner_unexp_token_text(scanner, Y_TOKEN_IDENTIFIER, "type name", nullptr, nullptr, nullptr);
  }
  y_scanner_destroy(scanner);
  return 0;
}
