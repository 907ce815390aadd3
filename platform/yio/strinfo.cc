// String lists of compiled schemas (enum nicks, choices, aliases): the byte
// layout both the compiler and the settings facility read.
#include "yio/strinfo.h"

#include "ylem/log.h"

#include <algorithm>
#include <cstring>

namespace {

// Encodes nicks and aliases as word-aligned blocks in a byte string and searches such lists. A
// search encodes the wanted string with strinfo_string_to_words, as the builders do, and compares
// whole blocks, so a match is exact. The public lookups wrap their pointer and length in a
// ListView, and the private searches return the index of an entry's number word, or -1; the string
// block starts one word later.
constexpr unsigned char kValueMarker = 0xFF;
// Neither marker byte occurs in UTF-8 text, so a word inside such a string cannot pass for the
// start of a block.
constexpr unsigned char kAliasMarker = 0xFE;
constexpr unsigned char kBlockEnd = 0xFF;

// The list as bytes; the work is done byte-wise so that the encoding is the
// same on every host and unaligned buffers are fine.
struct ListView {
  const unsigned char *bytes;
  yuint length;  // in words

  const unsigned char *word(yuint i) const { return bytes + 4 * static_cast<ysize>(i); }
  // Puts the word together lowest byte first, whatever the host's order. Each byte is widened
  // before the shift, since w[3] << 24 on an int could run into the sign bit.
  yuint32 number(yuint i) const {
    const unsigned char *w = word(i);
    return static_cast<yuint32>(w[0]) | static_cast<yuint32>(w[1]) << 8 |
           static_cast<yuint32>(w[2]) << 16 | static_cast<yuint32>(w[3]) << 24;
  }
};

// A null pointer gives an empty list, whatever the length says.
ListView view(const yuint32 *strinfo, yuint length) {
  return {reinterpret_cast<const unsigned char *>(strinfo), strinfo ? length : 0};
}

ListView view(const std::string &list) {
  return {reinterpret_cast<const unsigned char *>(list.data()),
          static_cast<yuint>(list.size() / 4)};
}

// Marker, NUL and end byte add 3 to n, and 3 more round up: "green" takes (5 + 6) / 4 = 2 words.
// The minimum matters for n of 0 and 1: a one-word block could have the same bytes as a number
// word, and a search could then stop on the number.
yuint block_words(ysize n) { return static_cast<yuint>(std::max<ysize>(2, (n + 6) / 4)); }

yint find_string(ListView list, const char *string, bool alias) {
  yuint32 words[STRINFO_MAX_WORDS];
  yuint n = strinfo_string_to_words(string, words, alias);
  if (n == 0 || list.length == 0) return -1;
  const unsigned char *block = reinterpret_cast<const unsigned char *>(words);
  // Word 0 is a number, so the first block starts at word 1 and the number of a match is at i - 1.
  yuint i = 1;
  while (i + n <= list.length) {
    yuint j = 0;
    while (j < n && std::memcmp(list.word(i + j), block + 4 * j, 4) == 0) j++;
    if (j == n) return static_cast<yint>(i - 1);
    // The j matching words can be skipped: a new match would have to start with the marker, while
    // the later words of a block start with string bytes or zeros.
    i += j ? j : 1;
  }
  return -1;
}

yint find_integer(ListView list, yuint value) {
  const unsigned char le[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  for (yuint i = 0; i < list.length; i++) {
    if (std::memcmp(list.word(i), le, 4) != 0) continue;
    // A number word either starts the list or follows the end byte of the previous block.
    if (i > 0 && list.word(i)[-1] != kBlockEnd) continue;
    // Asking for the value marker leaves out aliases, whose number is an index and not a value.
    if (i + 1 >= list.length || list.word(i + 1)[0] != kValueMarker) continue;
    return static_cast<yint>(i);
  }
  return -1;
}

// The string of the block starting at word `i`, when it is a complete block
// of the expected kind; null otherwise.
const char *block_string(ListView list, yuint i, unsigned char marker) {
  if (i >= list.length || list.word(i)[0] != marker) return nullptr;
  const unsigned char *start = list.word(i) + 1;
  const unsigned char *end = list.bytes + 4 * static_cast<ysize>(list.length);
  const void *nul = std::memchr(start, '\0', end - start);
  if (!nul) return nullptr;
  ysize n = static_cast<const unsigned char *>(nul) - start;
  // The NUL can lie inside the list while the block does not: a last word of marker, 'a', 'b', NUL
  // needs 2 words and is refused.
  if (i + block_words(n) > list.length) return nullptr;
  return reinterpret_cast<const char *>(start);
}

void append_word(std::string &list, yuint32 value) {
  const char le[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                      static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
  list.append(le, 4);
}

void append_block(std::string &list, const yuint32 *words, yuint n) {
  list.append(reinterpret_cast<const char *>(words), 4 * static_cast<ysize>(n));
}

}  // namespace

yuint strinfo_string_to_words(const char *string, yuint32 *words, bool alias) {
  ysize n = std::strlen(string);
  yuint count = block_words(n);
  // 65 bytes give 71 / 4 = 17 words and fit; 66 give 18, and words is left untouched.
  if (count > STRINFO_MAX_WORDS) return 0;
  unsigned char *bytes = reinterpret_cast<unsigned char *>(words);
  // Zeroing first fixes the padding bytes, which the comparison of whole blocks needs.
  std::memset(bytes, 0, 4 * static_cast<ysize>(count));
  bytes[0] = alias ? kAliasMarker : kValueMarker;
  std::memcpy(bytes + 1, string, n + 1);
  bytes[4 * count - 1] = kBlockEnd;
  return count;
}

yint strinfo_find_string(const yuint32 *strinfo, yuint length, const char *string, bool alias) {
  y_return_val_if_fail(string != nullptr, -1);
  return find_string(view(strinfo, length), string, alias);
}

yint strinfo_find_integer(const yuint32 *strinfo, yuint length, yuint value) {
  return find_integer(view(strinfo, length), value);
}

bool strinfo_is_string_valid(const yuint32 *strinfo, yuint length, const char *string) {
  return strinfo_find_string(strinfo, length, string, false) != -1;
}

bool strinfo_enum_from_string(const yuint32 *strinfo, yuint length, const char *string,
                              yuint *result) {
  yint index = strinfo_find_string(strinfo, length, string, false);
  // On failure *result keeps its old value.
  if (index < 0) return false;
  if (result) *result = view(strinfo, length).number(static_cast<yuint>(index));
  return true;
}

const char *strinfo_string_from_enum(const yuint32 *strinfo, yuint length, yuint value) {
  ListView list = view(strinfo, length);
  // When two entries have the same value, the first in the list wins.
  yint index = find_integer(list, value);
  if (index < 0) return nullptr;
  return block_string(list, static_cast<yuint>(index) + 1, kValueMarker);
}

const char *strinfo_string_from_alias(const yuint32 *strinfo, yuint length, const char *alias) {
  ListView list = view(strinfo, length);
  yint index = strinfo_find_string(strinfo, length, alias, true);
  if (index < 0) return nullptr;
  yuint32 target = list.number(static_cast<yuint>(index));
  // Checked before 1 is added, since a target of 0xFFFFFFFF would wrap to 0. The value marker
  // asked for below makes an alias of an alias give null.
  if (target >= list.length) return nullptr;
  return block_string(list, target + 1, kValueMarker);
}

std::vector<std::string> strinfo_enumerate(const yuint32 *strinfo, yuint length) {
  ListView list = view(strinfo, length);
  std::vector<std::string> strings;
  yuint i = 1;
  while (i < list.length) {
    unsigned char marker = list.word(i)[0];
    const char *string = block_string(list, i, marker);
    // Without a complete block the next entry cannot be located, so the walk ends with the strings
    // found so far.
    if (!string) break;
    if (marker == kValueMarker) strings.emplace_back(string);
    // Steps over the block and the next number word: a 2-word block at word 1 leads to the block
    // at word 4.
    i += block_words(std::strlen(string)) + 1;
  }
  return strings;
}

void strinfo_builder_append_item(std::string &list, const char *string, yuint value) {
  yuint32 words[STRINFO_MAX_WORDS];
  y_return_if_fail(string != nullptr);
  yuint n = strinfo_string_to_words(string, words, false);
  y_return_if_fail(n != 0);
  append_word(list, value);
  append_block(list, words, n);
}

bool strinfo_builder_append_alias(std::string &list, const char *alias, const char *target) {
  yuint32 words[STRINFO_MAX_WORDS];
  y_return_val_if_fail(alias != nullptr && target != nullptr, false);
  yuint n = strinfo_string_to_words(alias, words, true);
  y_return_val_if_fail(n != 0, false);
  // Searches value blocks alone, so the target must already be appended and cannot itself be an
  // alias.
  yint index = find_string(view(list), target, false);
  if (index < 0) return false;
  append_word(list, static_cast<yuint32>(index));
  append_block(list, words, n);
  return true;
}

bool strinfo_builder_contains(const std::string &list, const char *string) {
  return find_string(view(list), string, false) != -1 ||
         find_string(view(list), string, true) != -1;
}

bool strinfo_builder_contains_value(const std::string &list, yuint value) {
  return find_integer(view(list), value) != -1;
}

std::vector<yuint32> strinfo_words(const std::string &list) {
  std::vector<yuint32> words(list.size() / 4);
  // Copies the bytes without decoding them, so on a big-endian host a number word does not read as
  // its value; the lookups go by bytes.
  if (!words.empty()) std::memcpy(words.data(), list.data(), words.size() * 4);
  return words;
}
