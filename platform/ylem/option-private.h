// The records behind YOptionContext and YOptionGroup, shared by the parser
// and the help formatter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ylem/option.h"

struct _YOptionGroup {
  std::string name, description, help_description;
  std::string domain;  // empty: texts are shown untranslated
  std::vector<YOptionEntry> entries;
  ypointer user_data = nullptr;
  YDestroyNotify destroy = nullptr;

  ~_YOptionGroup() {
    if (destroy) destroy(user_data);
  }
  const char *translate(const char *text) const;
};

using YOptionGroupPtr = std::unique_ptr<YOptionGroup>;

struct _YOptionContext {
  std::string parameter_string;
  bool has_parameter_string = false;
  std::string summary, description;
  bool help_enabled = true;
  bool ignore_unknown = false;
  YOptionGroupPtr main_group;  // created on demand
  std::vector<YOptionGroupPtr> groups;
  std::string prgname;  // base name of argv[0] of the last parse

  YOptionGroup &main();
};

// The text of the help (y_option_context_get_help without the C wrapping).
std::string y_option_help_text(YOptionContext *context, bool main_help, YOptionGroup *group);
