// Arbitrary bytes as a desktop file: what loads as an application must give
// its actions and booleans; the same bytes as a command-line argument must
// give a URI that is valid UTF-8.
#include "yio/desktop-app-info.h"
#include "yio/file-uri.h"
#include "ylem/keyfile.h"
#include "ylem/strfuncs.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  YKeyFile *kf = y_key_file_new();
  if (y_key_file_load_from_data(kf, text.data(), static_cast<yssize>(text.size()), Y_KEY_FILE_NONE,
                                nullptr)) {
    if (YDesktopAppInfo *info = YDesktopAppInfo::from_key_file(kf, "fuzz.desktop", "fuzz")) {
      for (const char *const *a = y_desktop_app_info_list_actions(info); *a; a++)
        if (!**a) abort();
      (void)y_desktop_app_info_get_boolean(info, "DBusActivatable");
      y_object_unref(info);
    }
  }
  y_key_file_unref(kf);

  std::string arg = text.substr(0, text.find('\0'));
  YFile *file = y_file_new_for_commandline_arg_and_cwd(arg.c_str(), "/cwd");
  char *uri = y_file_get_uri(file);
  if (!y_utf8_validate(uri, -1, nullptr)) abort();
  y_free(uri);
  y_object_unref(file);
  return 0;
}
