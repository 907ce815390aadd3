// Translation of messages through gettext in the suite's text domain.
#pragma once

#include <libintl.h>

#define YLEM_GETTEXT_PACKAGE "ylem20"

#define _(text) dgettext(YLEM_GETTEXT_PACKAGE, text)
#define N_(text) (text)

// The start-up every translated tool shares: the locale from the environment
// for all categories, the text domain bound to the installation's locale
// directory, UTF-8 output.
void y_i18n_init();
