// The start-up floor for the settings benchmark: a program linked like
// ysettings that loads the same libraries, sets up translation and exits.
#include <cstdio>

#include "ylem/i18n.h"
#include "yio/settings.h"

int main() {
  y_i18n_init();
  // Keep the settings library loaded and bound, as in the tool.
  void (*volatile keep)() = y_settings_sync;
  return keep ? 0 : 1;
}
