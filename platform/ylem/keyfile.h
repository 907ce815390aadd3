// Key files: "[group]" headers followed by "key=value" lines and "#"
// comments, as in desktop entries, override files and the settings store.
// Groups and keys keep their file order; values are stored raw and decoded
// on request (string escapes, lists, booleans, numbers, translations).
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <cstddef>
#include <string_view>

#include "ylem/private-abi.h"

Y_BEGIN_DECLS

YQuark y_key_file_error_quark() Y_PRIVATE_ABI(y__key_file_error_quark);
#define Y_KEY_FILE_ERROR (y_key_file_error_quark())
enum YKeyFileError {
  Y_KEY_FILE_ERROR_UNKNOWN_ENCODING,
  Y_KEY_FILE_ERROR_PARSE,
  Y_KEY_FILE_ERROR_NOT_FOUND,
  Y_KEY_FILE_ERROR_KEY_NOT_FOUND,
  Y_KEY_FILE_ERROR_GROUP_NOT_FOUND,
  Y_KEY_FILE_ERROR_INVALID_VALUE,
};

enum YKeyFileFlags : int {
  Y_KEY_FILE_NONE = 0,
  Y_KEY_FILE_KEEP_COMMENTS = 1 << 0,
  // Keep "Key[locale]" entries of every locale, not only the current ones.
  Y_KEY_FILE_KEEP_TRANSLATIONS = 1 << 1,
};

struct YKeyFile;

YKeyFile *y_key_file_new() Y_PRIVATE_ABI(y__key_file_new);
YKeyFile *y_key_file_ref(YKeyFile *key_file) Y_PRIVATE_ABI(y__key_file_ref);
void y_key_file_unref(YKeyFile *key_file) Y_PRIVATE_ABI(y__key_file_unref);
void y_key_file_free(YKeyFile *key_file) Y_PRIVATE_ABI(y__key_file_free);  // same as unref

// Loading replaces what the key file held. Parse errors name the line.
// A file that cannot be read gives a Y_FILE_ERROR.
yboolean y_key_file_load_from_file(YKeyFile *key_file, const char *file, int flags, YError **error)
    Y_PRIVATE_ABI(y__key_file_load_from_file);
// length -1: up to the NUL.
yboolean y_key_file_load_from_data(YKeyFile *key_file, const char *data, yssize length, int flags,
                                   YError **error) Y_PRIVATE_ABI(y__key_file_load_from_data);

// The text form (y_free); length may be null. Loading it back gives the
// same groups, keys and raw values.
char *y_key_file_to_data(YKeyFile *key_file, size_t *length, YError **error)
    Y_PRIVATE_ABI(y__key_file_to_data);
// Writes the text form atomically.
yboolean y_key_file_save_to_file(YKeyFile *key_file, const char *filename, YError **error)
    Y_PRIVATE_ABI(y__key_file_save_to_file);

// Names in file order, null-terminated (y_strfreev); length may be null.
char *y_key_file_get_start_group(YKeyFile *key_file) Y_PRIVATE_ABI(y__key_file_get_start_group);
char **y_key_file_get_groups(YKeyFile *key_file, size_t *length)
    Y_PRIVATE_ABI(y__key_file_get_groups);
char **y_key_file_get_keys(YKeyFile *key_file, const char *group_name, size_t *length,
                           YError **error) Y_PRIVATE_ABI(y__key_file_get_keys);
yboolean y_key_file_has_group(YKeyFile *key_file, const char *group_name)
    Y_PRIVATE_ABI(y__key_file_has_group);
// False without error when the key is missing, with GROUP_NOT_FOUND when the group is.
yboolean y_key_file_has_key(YKeyFile *key_file, const char *group_name, const char *key,
                            YError **error) Y_PRIVATE_ABI(y__key_file_has_key);

// The value exactly as written after "=" (y_free).
char *y_key_file_get_value(YKeyFile *key_file, const char *group_name, const char *key,
                           YError **error) Y_PRIVATE_ABI(y__key_file_get_value);
// The value exactly as written, without a copy, or null when the key or its
// group is missing (transfer none: valid until the key file changes).
const char *y_key_file_peek_value(YKeyFile *key_file, std::string_view group_name,
                                  std::string_view key) Y_PRIVATE_ABI(y__key_file_peek_value);
// How many keys the group holds (0 when it is missing).
size_t y_key_file_count_keys(YKeyFile *key_file, const char *group_name)
    Y_PRIVATE_ABI(y__key_file_count_keys);
// The value with \s \n \t \r \\ (and \; ) decoded (y_free).
char *y_key_file_get_string(YKeyFile *key_file, const char *group_name, const char *key,
                            YError **error) Y_PRIVATE_ABI(y__key_file_get_string);
// "Key[ll_CC@mod]" for the best match of locale (null: the current
// languages), falling back to the untranslated key (y_free).
char *y_key_file_get_locale_string(YKeyFile *key_file, const char *group_name, const char *key,
                                   const char *locale, YError **error)
    Y_PRIVATE_ABI(y__key_file_get_locale_string);
yboolean y_key_file_get_boolean(YKeyFile *key_file, const char *group_name, const char *key,
                                YError **error) Y_PRIVATE_ABI(y__key_file_get_boolean);
int y_key_file_get_integer(YKeyFile *key_file, const char *group_name, const char *key,
                           YError **error) Y_PRIVATE_ABI(y__key_file_get_integer);
yint64 y_key_file_get_int64(YKeyFile *key_file, const char *group_name, const char *key,
                            YError **error) Y_PRIVATE_ABI(y__key_file_get_int64);
double y_key_file_get_double(YKeyFile *key_file, const char *group_name, const char *key,
                             YError **error) Y_PRIVATE_ABI(y__key_file_get_double);
// Items split at unescaped separators, each decoded; a trailing separator
// ends the last item (y_strfreev).
char **y_key_file_get_string_list(YKeyFile *key_file, const char *group_name, const char *key,
                                  size_t *length, YError **error)
    Y_PRIVATE_ABI(y__key_file_get_string_list);
char **y_key_file_get_locale_string_list(YKeyFile *key_file, const char *group_name,
                                         const char *key, const char *locale, size_t *length,
                                         YError **error)
    Y_PRIVATE_ABI(y__key_file_get_locale_string_list);

// The comment above the key, above the group (key null) or at the top of the
// file (both null): the lines without their '#', each ending in '\n'; null
// when there is none. Needs Y_KEY_FILE_KEEP_COMMENTS at load time.
char *y_key_file_get_comment(YKeyFile *key_file, const char *group_name, const char *key,
                             YError **error) Y_PRIVATE_ABI(y__key_file_get_comment);
yboolean y_key_file_set_comment(YKeyFile *key_file, const char *group_name, const char *key,
                                const char *comment, YError **error)
    Y_PRIVATE_ABI(y__key_file_set_comment);

// Setters create the group (at the end) and the key (at the end of its group)
// when missing. set_value stores the text raw and refuses line breaks.
void y_key_file_set_value(YKeyFile *key_file, const char *group_name, const char *key,
                          const char *value) Y_PRIVATE_ABI(y__key_file_set_value);
void y_key_file_set_string(YKeyFile *key_file, const char *group_name, const char *key,
                           const char *string) Y_PRIVATE_ABI(y__key_file_set_string);
void y_key_file_set_locale_string(YKeyFile *key_file, const char *group_name, const char *key,
                                  const char *locale, const char *string)
    Y_PRIVATE_ABI(y__key_file_set_locale_string);
void y_key_file_set_boolean(YKeyFile *key_file, const char *group_name, const char *key,
                            yboolean value) Y_PRIVATE_ABI(y__key_file_set_boolean);
void y_key_file_set_integer(YKeyFile *key_file, const char *group_name, const char *key, int value)
    Y_PRIVATE_ABI(y__key_file_set_integer);
void y_key_file_set_int64(YKeyFile *key_file, const char *group_name, const char *key, yint64 value)
    Y_PRIVATE_ABI(y__key_file_set_int64);
void y_key_file_set_string_list(YKeyFile *key_file, const char *group_name, const char *key,
                                const char *const list[], size_t length)
    Y_PRIVATE_ABI(y__key_file_set_string_list);

yboolean y_key_file_remove_key(YKeyFile *key_file, const char *group_name, const char *key,
                               YError **error) Y_PRIVATE_ABI(y__key_file_remove_key);
yboolean y_key_file_remove_group(YKeyFile *key_file, const char *group_name, YError **error)
    Y_PRIVATE_ABI(y__key_file_remove_group);

Y_END_DECLS
