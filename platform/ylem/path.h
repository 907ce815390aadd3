// File name arithmetic: joining, splitting and canonicalising names, the
// current directory and the program search path. Pure text except where noted.
#pragma once

#include <ylem/ytypes.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ylem/private-abi.h"
#include "ylem/strfuncs.h"

#define Y_DIR_SEPARATOR '/'
#define Y_DIR_SEPARATOR_S "/"
#define Y_SEARCHPATH_SEPARATOR ':'
#define Y_SEARCHPATH_SEPARATOR_S ":"

Y_BEGIN_DECLS

// Joins the parts with exactly one separator between them; empty parts are
// skipped, the first part's leading and the last part's trailing separators kept.
char *y_build_path(const char *separator, const char *first_element, ...)
    Y_PRIVATE_ABI(y__build_path) Y_GNUC_NULL_TERMINATED;
char *y_build_filename(const char *first_element, ...)
    Y_PRIVATE_ABI(y__build_filename) Y_GNUC_NULL_TERMINATED;

// Last component ("." for an empty name, "/" for the root) and the directory
// part ("." when there is none); both new strings.
char *y_path_get_basename(const char *file_name) Y_PRIVATE_ABI(y__path_get_basename);
char *y_path_get_dirname(const char *file_name) Y_PRIVATE_ABI(y__path_get_dirname);
yboolean y_path_is_absolute(const char *file_name) Y_PRIVATE_ABI(y__path_is_absolute);

char *y_get_current_dir(void) Y_PRIVATE_ABI(y__get_current_dir);
// An absolute name with ".", ".." and repeated separators resolved by text
// alone (symbolic links are not followed); relative names are taken against
// relative_to, or the current directory when that is null.
char *y_canonicalize_filename(const char *filename, const char *relative_to)
    Y_PRIVATE_ABI(y__canonicalize_filename);

// The full name of an executable regular file: program itself when it holds a
// separator, else the first match in $PATH (default "/bin:/usr/bin"). Null when none.
char *y_find_program_in_path(const char *program) Y_PRIVATE_ABI(y__find_program_in_path);

Y_END_DECLS

// The same for C++ strings, inline so that every layer has them.
inline std::string y_build_path_str(std::string_view sep, std::span<const std::string_view> parts) {
  std::vector<std::string_view> items;
  for (std::string_view p : parts)
    if (!p.empty()) items.push_back(p);
  if (items.empty()) return {};
  if (sep.empty()) {
    std::string out;
    for (std::string_view p : items) out += p;
    return out;
  }
  auto lead_len = [&](std::string_view s) {
    size_t n = 0;
    while (s.substr(n, sep.size()) == sep) n += sep.size();
    return n;
  };
  auto trail_len = [&](std::string_view s) {
    size_t n = 0;
    while (n + sep.size() <= s.size() && s.substr(s.size() - n - sep.size(), sep.size()) == sep)
      n += sep.size();
    return n;
  };
  std::string out(items.front().substr(0, lead_len(items.front())));
  bool any_core = false;
  for (std::string_view p : items) {
    size_t lead = lead_len(p);
    if (lead == p.size()) continue;
    std::string_view core = p.substr(lead);
    core.remove_suffix(trail_len(core));
    if (any_core) out += sep;
    out += core;
    any_core = true;
  }
  if (any_core) {
    std::string_view last = items.back();
    if (lead_len(last) != last.size())
      out += last.substr(last.size() - trail_len(last));
    else
      out += sep;  // a last part of separators only still ends the name with one
  }
  return out;
}

inline std::string y_build_path_str(std::string_view separator,
                                    std::initializer_list<std::string_view> parts) {
  return y_build_path_str(separator,
                          std::span<const std::string_view>(parts.begin(), parts.size()));
}

inline std::string y_build_filename_str(std::span<const std::string_view> parts) {
  return y_build_path_str(Y_DIR_SEPARATOR_S, parts);
}

inline std::string y_build_filename_str(std::initializer_list<std::string_view> parts) {
  return y_build_path_str(Y_DIR_SEPARATOR_S, parts);
}

inline std::string y_path_basename(std::string_view name) {
  if (name.empty()) return ".";
  size_t end = name.find_last_not_of('/');
  if (end == std::string_view::npos) return "/";
  name = name.substr(0, end + 1);
  size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

inline std::string y_path_dirname(std::string_view name) {
  size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return ".";
  size_t end = name.find_last_not_of('/', slash);
  if (end == std::string_view::npos) return "/";
  return std::string(name.substr(0, end + 1));
}
