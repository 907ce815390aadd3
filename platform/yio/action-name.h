// Names of application actions, as sent in ActivateAction requests.
#pragma once

#include <ylem/ytypes.h>

// True for a non-empty name of ASCII letters, digits, '-' and '.' only.
yboolean y_action_name_is_valid(const char *action_name);
