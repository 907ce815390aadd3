// String lists: the compact word encoding that enumerated types, flags types
// and choices share. The schema compiler builds them; the settings facility
// reads them back from compiled keys (stored as an "au" array whose memory
// image is the list's bytes).
//
// A list is a series of entries, each a number word followed by a string
// block. A value entry's block starts with the marker 0xFF, an alias entry's
// with 0xFE; its number is then the word index of the target's number word.
// A block is max(2, (n + 6) / 4) words: marker, the string, a NUL, zeros, and
// 0xFF as its last byte. Strings therefore hold at most 65 bytes.
#pragma once

#include <ylem/ytypes.h>

#include <string>
#include <vector>

inline constexpr yuint STRINFO_MAX_WORDS = 17;
inline constexpr ysize STRINFO_MAX_STRING_LENGTH = 65;

// Builds the block of `string` into `words` (room for STRINFO_MAX_WORDS);
// returns its word count, or 0 when the string is too long to fit.
yuint strinfo_string_to_words(const char *string, yuint32 *words, bool alias);

// Lookups on a list of `length` words. Never read outside the list, whatever
// its content.
yint strinfo_find_string(const yuint32 *strinfo, yuint length, const char *string, bool alias);
yint strinfo_find_integer(const yuint32 *strinfo, yuint length, yuint value);
bool strinfo_is_string_valid(const yuint32 *strinfo, yuint length, const char *string);
bool strinfo_enum_from_string(const yuint32 *strinfo, yuint length, const char *string,
                              yuint *result);
// The returned strings point into the list; null when there is none.
const char *strinfo_string_from_enum(const yuint32 *strinfo, yuint length, yuint value);
const char *strinfo_string_from_alias(const yuint32 *strinfo, yuint length, const char *alias);
// Every value string in list order, aliases left out.
std::vector<std::string> strinfo_enumerate(const yuint32 *strinfo, yuint length);

// Building, on a byte buffer whose size is a multiple of 4. Appending a string
// longer than STRINFO_MAX_STRING_LENGTH is a precondition failure.
void strinfo_builder_append_item(std::string &list, const char *string, yuint value);
// False (and nothing appended) when `target` is not a value string of the list.
bool strinfo_builder_append_alias(std::string &list, const char *alias, const char *target);
bool strinfo_builder_contains(const std::string &list, const char *string);
bool strinfo_builder_contains_value(const std::string &list, yuint value);

// The list's words: the buffer's bytes in memory order, as the lookups take them.
std::vector<yuint32> strinfo_words(const std::string &list);
