// Scanner throughput on signature lines against a hand-written splitter
// that finds the same words and separators in the same text: the ratio is
// what the configurable scanner costs over the least a tokenizer must do.
#include "ylem/scanner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Counts words and single-character tokens the way the signature grammar sees them.
size_t split(const std::string &text) {
  size_t tokens = 0;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (word_char(c)) {
      while (i < text.size() && word_char(text[i])) ++i;
      ++tokens;
    } else {
      ++i;
      ++tokens;
    }
  }
  return tokens;
}

size_t scan(const std::string &text) {
  YScannerConfig config;
  config.cset_skip_characters = " \t\r";
  YScanner *scanner = y_scanner_new(&config);
  y_scanner_input_text(scanner, text.data(), text.size());
  size_t tokens = 0;
  while (y_scanner_get_next_token(scanner) != Y_TOKEN_EOF) ++tokens;
  y_scanner_destroy(scanner);
  return tokens;
}

}  // namespace

int main() {
  std::string text;
  const char *lines[] = {"VOID:INT,BOOLEAN\n", "BOOLEAN:BOXED,OBJECT # with a comment\n",
                         "STRING:STRING,FLOAT,CHAR,UCHAR,DOUBLE\n", "\n",
                         "INT64:LONG,ULONG,INT64,UINT64,ENUM,FLAGS,UINT\n"};
  while (text.size() < (32u << 20))
    for (const char *line : lines) text += line;

  // Best of a few alternating rounds, so neither side pays for a cold cache.
  double peer = 1e9, ours = 1e9;
  size_t peer_tokens = 0, scanner_tokens = 0;
  for (int round = 0; round < 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    peer_tokens = split(text);
    peer = std::min(peer, seconds_since(start));
    start = std::chrono::steady_clock::now();
    scanner_tokens = scan(text);
    ours = std::min(ours, seconds_since(start));
  }

  double mb = static_cast<double>(text.size()) / (1 << 20);
  printf("input: %.0f MiB, %zu tokens (splitter %zu)\n", mb, scanner_tokens, peer_tokens);
  printf("scanner: %.1f MiB/s, splitter: %.1f MiB/s, ratio scanner/splitter time: %.2f\n",
         mb / ours, mb / peer, ours / peer);
  return scanner_tokens == peer_tokens ? 0 : 1;
}
