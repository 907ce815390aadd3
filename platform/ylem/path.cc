// File name arithmetic: joining, splitting, canonical names, the current
// directory and the program search path.
#include "ylem/path.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ylem/fileutils.h"
#include "ylem/log.h"

namespace {

std::vector<std::string_view> collect(const char *first, va_list args) {
  std::vector<std::string_view> parts;
  for (const char *s = first; s; s = va_arg(args, const char *)) parts.emplace_back(s);
  return parts;
}

char *to_c(const std::string &s) { return y_strndup(s.data(), s.size()); }

}  // namespace

std::string y_build_path_str(std::string_view sep, std::span<const std::string_view> parts) {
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

std::string y_build_path_str(std::string_view separator,
                             std::initializer_list<std::string_view> parts) {
  return y_build_path_str(separator,
                          std::span<const std::string_view>(parts.begin(), parts.size()));
}

std::string y_build_filename_str(std::span<const std::string_view> parts) {
  return y_build_path_str(Y_DIR_SEPARATOR_S, parts);
}

std::string y_build_filename_str(std::initializer_list<std::string_view> parts) {
  return y_build_path_str(Y_DIR_SEPARATOR_S, parts);
}

char *y_build_path(const char *separator, const char *first_element, ...) {
  y_return_val_if_fail(separator != nullptr, nullptr);
  va_list args;
  va_start(args, first_element);
  std::vector<std::string_view> parts = collect(first_element, args);
  va_end(args);
  return to_c(y_build_path_str(separator, parts));
}

char *y_build_filename(const char *first_element, ...) {
  va_list args;
  va_start(args, first_element);
  std::vector<std::string_view> parts = collect(first_element, args);
  va_end(args);
  return to_c(y_build_filename_str(parts));
}

std::string y_path_basename(std::string_view name) {
  if (name.empty()) return ".";
  size_t end = name.find_last_not_of('/');
  if (end == std::string_view::npos) return "/";
  name = name.substr(0, end + 1);
  size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string y_path_dirname(std::string_view name) {
  size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return ".";
  size_t end = name.find_last_not_of('/', slash);
  if (end == std::string_view::npos) return "/";
  return std::string(name.substr(0, end + 1));
}

char *y_path_get_basename(const char *file_name) {
  y_return_val_if_fail(file_name != nullptr, nullptr);
  return to_c(y_path_basename(file_name));
}

char *y_path_get_dirname(const char *file_name) {
  y_return_val_if_fail(file_name != nullptr, nullptr);
  return to_c(y_path_dirname(file_name));
}

yboolean y_path_is_absolute(const char *file_name) {
  y_return_val_if_fail(file_name != nullptr, FALSE);
  return file_name[0] == Y_DIR_SEPARATOR;
}

char *y_get_current_dir(void) {
  if (char *cwd = getcwd(nullptr, 0)) return cwd;
  // A removed or unreachable current directory still needs an answer.
  return y_strdup("/");
}

char *y_canonicalize_filename(const char *filename, const char *relative_to) {
  y_return_val_if_fail(filename != nullptr, nullptr);
  std::string full;
  if (y_path_is_absolute(filename)) {
    full = filename;
  } else {
    YCharPtr base(relative_to ? y_canonicalize_filename(relative_to, nullptr)
                              : y_get_current_dir());
    full = y_build_filename_str({base.get(), filename});
  }
  std::vector<std::string_view> kept;
  std::string_view rest(full);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view comp = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(comp);
  }
  std::string out;
  for (std::string_view comp : kept) {
    out += '/';
    out += comp;
  }
  return to_c(out.empty() ? "/" : out);
}

char *y_find_program_in_path(const char *program) {
  y_return_val_if_fail(program != nullptr, nullptr);
  if (!*program) return nullptr;
  if (strchr(program, Y_DIR_SEPARATOR)) {
    if (!y_file_test(program, Y_FILE_TEST_IS_EXECUTABLE)) return nullptr;
    return y_path_is_absolute(program) ? y_strdup(program)
                                       : y_canonicalize_filename(program, nullptr);
  }
  const char *path = getenv("PATH");
  if (!path) path = "/bin:/usr/bin";
  for (const std::string &dir : y_str_split(path, Y_SEARCHPATH_SEPARATOR_S)) {
    // An empty entry is the current directory, as the shell reads it.
    std::string candidate = y_build_filename_str({dir.empty() ? "." : dir, program});
    if (y_file_test(candidate.c_str(), Y_FILE_TEST_IS_EXECUTABLE))
      return dir.empty() || dir[0] != '/' ? y_canonicalize_filename(candidate.c_str(), nullptr)
                                          : to_c(candidate);
  }
  return nullptr;
}
