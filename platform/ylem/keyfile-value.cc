// Key-file value escapes and lists, and locale names, shared by the reader
// and the writer.
#include "ylem/keyfile-value.h"

#include <algorithm>
#include <cstdlib>

namespace ylem_keyfile {

// Translates between the raw text of key-file values and their decoded form, and works out which
// locale names to try for translated keys. Lists are first cut at unescaped separators with their
// escapes left in place, and each piece is then decoded by the same routine as a plain value.
// Locale names are expanded from most to least specific, and the environment's languages go
// through that expansion one by one with repeats removed.
bool unescape(std::string_view raw, char separator, std::string &out, std::string &bad) {
  out.clear();
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // Without this check the step to the next character would run past the end.
    if (i + 1 == raw.size()) {
      bad = "\\";
      return false;
    }
    char e = raw[++i];
    switch (e) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        // A zero separator means there is none, so "\;" is then an unknown escape.
        if (separator && e == separator) {
          out += e;
          break;
        }
        bad = std::string("\\") + e;
        return false;
    }
  }
  return true;
}

std::string escape(std::string_view text, char separator) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    switch (c) {
      // A leading blank would be taken for the space after "=".
      case ' ': out += i == 0 ? "\\s" : " "; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (separator && c == separator) out += '\\';
        out += c;
    }
  }
  return out;
}

bool split_list(std::string_view raw, char separator, std::vector<std::string> &items,
                std::string &bad) {
  items.clear();
  std::string item, decoded;
  auto finish = [&]() {
    if (!unescape(item, separator, decoded, bad)) return false;
    items.push_back(decoded);
    item.clear();
    return true;
  };
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    // An escape is copied as a pair, so its second character cannot split the list: "a\;b;c" gives
    // "a;b" and "c".
    if (c == '\\' && i + 1 < raw.size()) {
      item += c;
      item += raw[++i];
    } else if (c == separator) {
      if (!finish()) return false;
    } else {
      item += c;
    }
  }
  // A final separator ends the last item and starts no new one: "a;" has one item, "a;;" two, and
  // empty text none.
  return item.empty() || finish();
}

std::vector<std::string> locale_variants(std::string_view locale) {
  std::string_view lang = locale, territory, modifier;
  // The modifier is cut off first because it follows the encoding, which is dropped with all after
  // the dot. Both the modifier and the territory keep their leading mark for joining later.
  size_t at = lang.find('@');
  if (at != std::string_view::npos) {
    modifier = lang.substr(at);
    lang = lang.substr(0, at);
  }
  size_t dot = lang.find('.');
  if (dot != std::string_view::npos) lang = lang.substr(0, dot);
  size_t us = lang.find('_');
  if (us != std::string_view::npos) {
    territory = lang.substr(us);
    lang = lang.substr(0, us);
  }
  std::vector<std::string> out;
  if (lang.empty()) return out;
  auto add = [&](std::string s) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  };
  if (!territory.empty() && !modifier.empty())
    add(std::string(lang) + std::string(territory) + std::string(modifier));
  if (!territory.empty()) add(std::string(lang) + std::string(territory));
  if (!modifier.empty()) add(std::string(lang) + std::string(modifier));
  add(std::string(lang));
  return out;
}

std::vector<std::string> current_locale_variants() {
  const char *locale = nullptr;
  for (const char *var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *v = getenv(var);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  std::vector<std::string> out;
  auto is_c = [](std::string_view l) { return l == "C" || l == "POSIX" || l.starts_with("C."); };
  if (!locale || is_c(locale)) return out;
  // LANGUAGE, a priority list, counts only once a real locale is chosen.
  std::string wanted = locale;
  const char *language = getenv("LANGUAGE");
  // LANGUAGE replaces the locale rather than adding to it: with LANG=de_DE and LANGUAGE=pt_BR:en
  // the result is pt_BR, pt, en.
  if (language && *language) wanted = language;
  std::string_view rest = wanted;
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string_view one = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Empty and C entries are passed over and do not end the list.
    if (one.empty() || is_c(one)) continue;
    for (std::string &v : locale_variants(one))
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
  }
  return out;
}

}  // namespace ylem_keyfile
