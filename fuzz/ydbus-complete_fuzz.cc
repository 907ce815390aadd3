// The completion line of `ydbus complete LINE CURSOR` as a shell sends it:
// the input is LINE, a NUL and CURSOR. What the parser picks must be a
// word of the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ydbus-tool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  size_t nul = input.find('\0');
  std::string line = input.substr(0, nul);
  std::string cursor = nul == std::string::npos ? "" : input.substr(nul + 1);
  cursor = cursor.substr(0, cursor.find('\0'));

  CompletionRequest request;
  if (!completion_request_parse(line.c_str(), cursor.c_str(), &request)) return 0;
  if (!request.words) abort();
  for (const char *word : {request.cur.get(), request.prev.get()}) {
    if (word && line.find(word) == std::string::npos) abort();
    if (word && strpbrk(word, " \t\n\v\f\r")) abort();
  }
  if (!request.cur && request.prev) abort();
  return 0;
}
