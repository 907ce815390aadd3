// The input of the fuzz targets that read text against a type: the first
// line is the type string, the rest the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline bool split_typed_input(const uint8_t *data, size_t size, std::string *type,
                              std::string *text) {
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t newline = input.find('\n');
  if (newline == std::string::npos) return false;
  *type = input.substr(0, newline);
  *text = input.substr(newline + 1);
  return true;
}
