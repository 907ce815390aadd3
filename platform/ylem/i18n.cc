#include "ylem/i18n.h"

#include <clocale>
#include <string>

#include "ylem/config.h"

void y_i18n_init() {
  setlocale(LC_ALL, "");
  textdomain(YLEM_GETTEXT_PACKAGE);
  bindtextdomain(YLEM_GETTEXT_PACKAGE, YLEM_LOCALEDIR);
  bind_textdomain_codeset(YLEM_GETTEXT_PACKAGE, "UTF-8");
}

const char *y_dpgettext2(const char *domain, const char *context, const char *text) {
  std::string key = std::string(context) + '\004' + text;
  const char *translated = dgettext(domain, key.c_str());
  // dgettext hands back its argument when there is no translation.
  return translated == key.c_str() ? text : translated;
}
