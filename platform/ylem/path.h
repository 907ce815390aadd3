// File name arithmetic: joining, splitting and canonicalising names, the
// current directory and the program search path. Pure text except where noted.
#pragma once

#include <ylem/ytypes.h>

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "ylem/strfuncs.h"

#define Y_DIR_SEPARATOR '/'
#define Y_DIR_SEPARATOR_S "/"
#define Y_SEARCHPATH_SEPARATOR ':'
#define Y_SEARCHPATH_SEPARATOR_S ":"

Y_BEGIN_DECLS

// Joins the parts with exactly one separator between them; empty parts are
// skipped, the first part's leading and the last part's trailing separators kept.
char *y_build_path(const char *separator, const char *first_element, ...) Y_GNUC_NULL_TERMINATED;
char *y_build_filename(const char *first_element, ...) Y_GNUC_NULL_TERMINATED;

// Last component ("." for an empty name, "/" for the root) and the directory
// part ("." when there is none); both new strings.
char *y_path_get_basename(const char *file_name);
char *y_path_get_dirname(const char *file_name);
yboolean y_path_is_absolute(const char *file_name);

char *y_get_current_dir(void);
// An absolute name with ".", ".." and repeated separators resolved by text
// alone (symbolic links are not followed); relative names are taken against
// relative_to, or the current directory when that is null.
char *y_canonicalize_filename(const char *filename, const char *relative_to);

// The full name of an executable regular file: program itself when it holds a
// separator, else the first match in $PATH (default "/bin:/usr/bin"). Null when none.
char *y_find_program_in_path(const char *program);

Y_END_DECLS

std::string y_build_path_str(std::string_view separator, std::span<const std::string_view> parts);
std::string y_build_path_str(std::string_view separator,
                             std::initializer_list<std::string_view> parts);
std::string y_build_filename_str(std::span<const std::string_view> parts);
std::string y_build_filename_str(std::initializer_list<std::string_view> parts);
std::string y_path_basename(std::string_view file_name);
std::string y_path_dirname(std::string_view file_name);
