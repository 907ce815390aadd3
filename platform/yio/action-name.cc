// Valid action names (letters, digits, "-" and "."), as applications and
// yapplication name their actions.
#include "yio/action-name.h"

#include "ylem/log.h"
#include "ylem/strfuncs.h"

yboolean y_action_name_is_valid(const char *action_name) {
  y_return_val_if_fail(action_name != nullptr, FALSE);
  if (action_name[0] == '\0') return FALSE;
  for (const char *p = action_name; *p; p++)
    if (!y_ascii_isalnum(*p) && *p != '-' && *p != '.') return FALSE;
  return TRUE;
}
