// Arbitrary bytes through the key-file reader and every getter; what loads
// must write out and load back to the same text. The first byte picks the
// load flags.
#include "ylem/error.h"
#include "ylem/keyfile.h"
#include "ylem/strfuncs.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Copies by the reported length rather than up to a NUL, so the comparison of two outputs covers
// each byte. The library's buffer is freed here.
std::string text_of(YKeyFile *kf) {
  size_t len = 0;
  char *data = y_key_file_to_data(kf, &len, nullptr);
  std::string out(data, len);
  y_free(data);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  // Two bits give flags 0 to 3; a first byte of 7 gives 3, the same as a byte of 3.
  int flags = data[0] & 3;
  YKeyFile *kf = y_key_file_new();
  // Input that does not load is an ordinary outcome and ends the run without an abort.
  if (!y_key_file_load_from_data(kf, reinterpret_cast<const char *>(data + 1),
                                 static_cast<yssize>(size - 1), flags, nullptr)) {
    y_key_file_free(kf);
    return 0;
  }
  y_free(y_key_file_get_comment(kf, nullptr, nullptr, nullptr));
  char **groups = y_key_file_get_groups(kf, nullptr);
  for (char **g = groups; *g; g++) {
    y_free(y_key_file_get_comment(kf, *g, nullptr, nullptr));
    char **keys = y_key_file_get_keys(kf, *g, nullptr, nullptr);
    // Each key goes through each conversion whether or not its text suits the type; failures are
    // ignored, as only the handling is exercised.
    for (char **k = keys; k && *k; k++) {
      y_free(y_key_file_get_value(kf, *g, *k, nullptr));
      y_free(y_key_file_get_string(kf, *g, *k, nullptr));
      y_free(y_key_file_get_locale_string(kf, *g, *k, "de_DE@euro", nullptr));
      y_free(y_key_file_get_comment(kf, *g, *k, nullptr));
      y_strfreev(y_key_file_get_string_list(kf, *g, *k, nullptr, nullptr));
      (void)y_key_file_get_boolean(kf, *g, *k, nullptr);
      (void)y_key_file_get_integer(kf, *g, *k, nullptr);
      (void)y_key_file_get_double(kf, *g, *k, nullptr);
    }
    y_strfreev(keys);
  }
  y_strfreev(groups);

  // The round trip starts from the written text, not from the input, so whatever the first load
  // dropped or normalised does not count as a difference.
  std::string once = text_of(kf);
  YKeyFile *again = y_key_file_new();
  if (!y_key_file_load_from_data(again, once.data(), static_cast<yssize>(once.size()),
                                 flags | Y_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
    abort();
  if (text_of(again) != once) abort();
  y_key_file_free(again);
  y_key_file_free(kf);
  return 0;
}
