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

// Reads arguments up to the closing null, and a null first gives an empty list without touching
// args. The views point into the caller's strings, so they are valid only while those are. The
// caller does va_start and va_end.
std::vector<std::string_view> collect(const char *first, va_list args) {
  std::vector<std::string_view> parts;
  for (const char *s = first; s; s = va_arg(args, const char *)) parts.emplace_back(s);
  return parts;
}

char *to_c(const std::string &s) { return y_strndup(s.data(), s.size()); }

}  // namespace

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
  // Given null and 0, getcwd allocates a buffer of the size it needs, so long paths are not cut
  // off. This is an extension that glibc provides.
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
    // relative_to may itself be relative. The inner call passes null, so it falls back to the
    // current directory and the recursion stops after one level.
    YCharPtr base(relative_to ? y_canonicalize_filename(relative_to, nullptr)
                              : y_get_current_dir());
    full = y_build_filename_str({base.get(), filename});
  }
  // Holds views into full, which must not change until out has been built.
  std::vector<std::string_view> kept;
  std::string_view rest(full);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view comp = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      // ".." removes the last kept name, and at the root it is dropped: "/a/./b//c/../d" keeps a,
      // b, c, loses c, then adds d for "/a/b/d", while "/.." gives "/".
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
  // Joining skips empty parts, so an empty name would make each candidate the search directory
  // itself.
  if (!*program) return nullptr;
  // A name with a separator is tested as it stands, and PATH is not searched.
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
    // A match in a relative entry is made absolute against the current directory. One in an
    // absolute entry is returned as joined, without resolving any ".." in it.
    if (y_file_test(candidate.c_str(), Y_FILE_TEST_IS_EXECUTABLE))
      return dir.empty() || dir[0] != '/' ? y_canonicalize_filename(candidate.c_str(), nullptr)
                                          : to_c(candidate);
  }
  return nullptr;
}
