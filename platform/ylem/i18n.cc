// Message translation: the suite's text domain bound to the catalogues
// beside the installation, or the configured directory.
#include "ylem/i18n.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "ylem/config.h"

namespace {

// The catalogues beside the installation the program runs from, when there
// are any: a moved installation and the tools of a build tree find their
// own. Otherwise the configured directory.
std::string locale_dir() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    std::string dir = path.substr(0, path.rfind('/') + 1) + YLEM_LOCALEDIR_FROM_BINDIR;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  return YLEM_LOCALEDIR;
}

}  // namespace

void y_i18n_init() {
  setlocale(LC_ALL, "");
  textdomain(YLEM_GETTEXT_PACKAGE);
  bindtextdomain(YLEM_GETTEXT_PACKAGE, locale_dir().c_str());
  bind_textdomain_codeset(YLEM_GETTEXT_PACKAGE, "UTF-8");
}
