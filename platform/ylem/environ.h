// The environment and the per-user and system directories (XDG base
// directories with their usual defaults). Returned strings are owned by the
// platform and stay valid for the life of the process.
#pragma once

#include <ylem/ytypes.h>

#include "ylem/private-abi.h"

Y_BEGIN_DECLS

const char *y_getenv(const char *variable) Y_PRIVATE_ABI(y__getenv);  // null when unset
yboolean y_setenv(const char *variable, const char *value, yboolean overwrite)
    Y_PRIVATE_ABI(y__setenv);
void y_unsetenv(const char *variable) Y_PRIVATE_ABI(y__unsetenv);

// $HOME, else the password database entry, else "/".
const char *y_get_home_dir(void) Y_PRIVATE_ABI(y__get_home_dir);
// $XDG_CONFIG_HOME, else ~/.config.
const char *y_get_user_config_dir(void) Y_PRIVATE_ABI(y__get_user_config_dir);
// $XDG_DATA_HOME, else ~/.local/share.
const char *y_get_user_data_dir(void) Y_PRIVATE_ABI(y__get_user_data_dir);
// $XDG_CACHE_HOME, else ~/.cache.
const char *y_get_user_cache_dir(void) Y_PRIVATE_ABI(y__get_user_cache_dir);
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share; null-terminated.
const char *const *y_get_system_data_dirs(void) Y_PRIVATE_ABI(y__get_system_data_dirs);
// $XDG_CONFIG_DIRS, else /etc/xdg; null-terminated.
const char *const *y_get_system_config_dirs(void) Y_PRIVATE_ABI(y__get_system_config_dirs);

Y_END_DECLS
