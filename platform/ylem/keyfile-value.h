// Value decoding and locale names shared by the key-file reader and writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ylem_keyfile {

// Decodes \s \n \t \r \\ and a backslash before the list separator. On an
// unknown escape or a lone trailing backslash returns false with the
// offending sequence in bad.
bool unescape(std::string_view raw, char separator, std::string &out, std::string &bad);

// The inverse; with a non-zero separator it is escaped too (for list items).
std::string escape(std::string_view text, char separator);

// Splits raw at unescaped separators and decodes each item.
bool split_list(std::string_view raw, char separator, std::vector<std::string> &items,
                std::string &bad);

// "ll_CC.enc@mod" gives ll_CC@mod, ll_CC, ll@mod, ll (most specific first).
std::vector<std::string> locale_variants(std::string_view locale);

// Variants of every language the user asked for, most wanted first; "C" and
// "POSIX" mean none.
std::vector<std::string> current_locale_variants();

}  // namespace ylem_keyfile
