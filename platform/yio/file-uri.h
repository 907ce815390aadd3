// File objects for names given on a command line, and their URIs. A local
// file is held as an absolute, canonical path; any other argument that
// starts with a URI scheme is held as the URI it was written as.
#pragma once

#include <ylem/ytypes.h>

#include <string>

#include "yobject/object.h"

class YFile final : public YObjectBase<YFile> {
 public:
  // Either a local path (absolute, canonical) or a URI kept verbatim.
  static YFile *for_path(std::string path);
  static YFile *for_uri(std::string uri);

  bool is_native() const { return native_; }
  const std::string &path() const { return text_; }  // local files only
  std::string uri() const;

 private:
  YFile(std::string text, bool native);
  std::string text_;
  bool native_;
};

Y_BEGIN_DECLS

// The URI is used exactly as written, except that bytes which are not part
// of valid UTF-8 are percent-encoded.
YFile *y_file_new_for_uri(const char *uri);
// A word that starts with a URI scheme ("scheme:") is a URI, anything
// else a path, relative ones against the current directory (cwd null) or cwd.
YFile *y_file_new_for_commandline_arg(const char *arg);
YFile *y_file_new_for_commandline_arg_and_cwd(const char *arg, const char *cwd);

// A new string (y_free): "file://" and the percent-encoded path for local
// files, else the URI as given.
char *y_file_get_uri(YFile *file);
// The local path (y_free), or null for a file that is only a URI.
char *y_file_get_path(YFile *file);

// True when text starts with "scheme:" (a letter, then letters, digits, '+', '-', '.').
yboolean y_uri_has_scheme(const char *text);

Y_END_DECLS

// "file://" followed by the absolute path with every byte that a URI path
// may not hold as it is written as %XX.
std::string y_filename_to_uri_string(const std::string &absolute_path);
