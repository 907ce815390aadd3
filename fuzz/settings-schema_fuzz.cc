// Opens arbitrary bytes as a compiled schema file and reads every schema,
// key, child and value restriction in it through the settings facility, as
// ysettings does: listings, defaults printed, ranges, children opened.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/strfuncs.h"
#include "ylem/variant.h"
#include "yio/settings-backend.h"
#include "yio/settings.h"
#include "yobject/object.h"

namespace {

// The directory is made once, on the first call, and its name is reused for every later input, so
// each run overwrites the same file. When no directory can be made, the name falls back to /tmp.
const std::string &directory() {
  static const std::string dir = [] {
    char *made = y_dir_make_tmp("settings-fuzz-XXXXXX", nullptr);
    std::string name = made ? made : "/tmp";
    y_free(made);
    return name;
  }();
  return dir;
}

// The budget is taken by reference, so what one schema's keys use up is gone for the schemas and
// children after it.
void visit_keys(YSettingsSchema *schema, YSettings *settings, int &budget) {
  for (const std::string &name : y_settings_schema_key_names(schema)) {
    // Counted before the key is looked up, so returning here leaves no reference held. With a
    // budget of 1, the first name is read and the second brings it to -1 and returns.
    if (--budget < 0) return;
    YSettingsSchemaKey *key = y_settings_schema_find_key(schema, name.c_str());
    if (!key) continue;
    YVariantPtr value = YVariantPtr::adopt(y_settings_schema_key_get_default_value(key));
    YVariantPtr range = YVariantPtr::adopt(y_settings_schema_key_get_range(key));
    (void)y_settings_schema_key_range_check(key, value.get());
    YVariantPtr fixed = YVariantPtr::adopt(y_settings_schema_key_range_fixup(key, value.get()));
    (void)y_variant_print_string(value.get(), true);
    // Without a settings object, the keys are still read through the schema alone.
    if (settings) {
      YVariantPtr current = YVariantPtr::adopt(y_settings_get_value(settings, name.c_str()));
      (void)y_settings_is_writable(settings, name.c_str());
      // A value printed from its stored bytes reads as the decoded one.
      std::string printed;
      y_settings_append_printed_value(settings, name.c_str(), printed);
      if (current && printed != y_variant_print_string(current.get(), true)) std::abort();
    }
    y_settings_schema_key_unref(key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // One backend serves all inputs for the life of the process.
  static YSettingsBackend *memory = y_settings_backend_new_memory();
  std::string file = directory() + "/yschemas.compiled";
  // A plain write: the facility opens a directory, and syncing each input
  // to disk would only slow the fuzzer down.
  FILE *out = std::fopen(file.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  // Closing flushes the buffered bytes, so it must come before the source opens the directory.
  std::fclose(out);
  YError *error = nullptr;
  YSettingsSchemaSource *source =
      y_settings_schema_source_new_from_directory(directory().c_str(), nullptr, false, &error);
  if (!source) {
    y_error_free(error);
    return 0;
  }
  char **fixed = nullptr, **relocatable = nullptr;
  y_settings_schema_source_list_schemas(source, true, &fixed, &relocatable);
  // One budget covers both lists. Keys and children draw on it; a schema with neither costs
  // nothing.
  int budget = 2000;
  for (char **list : {fixed, relocatable}) {
    for (char **id = list; *id && budget > 0; id++) {
      YSettingsSchema *schema = y_settings_schema_source_lookup(source, *id, true);
      if (!schema) continue;
      (void)y_settings_schema_get_list_of(schema);
      // A fixed schema brings its own path, while a relocatable one has to be given one.
      YSettings *settings = y_settings_new_full(schema, memory, list == fixed ? nullptr : "/f/");
      visit_keys(schema, settings, budget);
      for (const std::string &child : y_settings_schema_child_names(schema)) {
        // A break, not a return, so that the settings and schema references below are still
        // dropped.
        if (--budget < 0) break;
        if (YSettingsSchema *child_schema =
                y_settings_schema_get_child_schema(schema, child.c_str()))
          y_settings_schema_unref(child_schema);
        if (!settings) continue;
        if (YSettings *opened = y_settings_get_child(settings, child.c_str())) {
          YStrvPtr keys(y_settings_list_keys(opened));
          y_object_unref(opened);
        }
      }
      if (settings) y_object_unref(settings);
      y_settings_schema_unref(schema);
    }
  }
  y_strfreev(fixed);
  y_strfreev(relocatable);
  y_settings_schema_source_unref(source);
  return 0;
}
