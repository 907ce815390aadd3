// Vendor override files: new defaults for keys, checked as the sources' are.
#include "schema-overrides.h"

#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/keyfile.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"

namespace {

// Ends one rejected entry; false when the run has to stop.
bool reject_entry(bool strict, const char *strict_text, const char *ignore_text) {
  // Exactly one of the two texts is printed, and the negated strict flag becomes the caller's new
  // ok value. With strict set the result is false and the loops over keys and groups end;
  // otherwise it is true and the next entry is tried.
  y_printerr("%s", strict ? strict_text : ignore_text);
  return !strict;
}

// The entry problems that name the key and end with the "strict" or
// "ignoring" tail: false when the run has to stop.
bool reject_key(bool strict, const char *format, const char *key, const char *group,
                const char *filename) {
  // The format carries no line end, because the tail printed next completes the same line: "No
  // such key 'k' in schema 's' ... 'f'" followed by "; ignoring override for this key."
  y_printerr(format, key, group, filename);
  return reject_entry(strict, _(" and --strict was specified; exiting.\n"),
                      _("; ignoring override for this key.\n"));
}

}  // namespace

// Each entry passes the checks in order: the key exists, its text parses as the key's type, the
// value lies in the range, and it is one of the choices. Only then is the default replaced.
// Entries accepted before a strict stop stay applied, since nothing is undone here.
bool set_overrides_from_key_file(SchemaTable &schema_table, YKeyFile *key_file,
                                 const char *filename, bool strict) {
  bool ok = true;
  char **groups = y_key_file_get_groups(key_file, nullptr);
  // Testing ok in both loop conditions, instead of returning from inside, lets a strict stop still
  // reach the two y_strfreev calls.
  for (ysize g = 0; ok && groups[g]; g++) {
    const char *group = groups[g];
    auto schema = schema_table.find(group);
    // A group that names no known schema is skipped without a message, even with strict set.
    if (schema == schema_table.end()) continue;
    char **keys = y_key_file_get_keys(key_file, group, nullptr, nullptr);
    for (ysize k = 0; ok && keys && keys[k]; k++) {
      const char *key = keys[k];
      auto entry = schema->second->keys.find(key);
      // A child entry ("NAME/") has no value to change: it is no key.
      if (entry == schema->second->keys.end() || entry->second.child_schema) {
        ok = reject_key(strict,
                        _("No such key '%s' in schema '%s' as specified in override file '%s'"),
                        key, group, filename);
        continue;
      }
      KeyState &state = entry->second;
      char *text = y_key_file_get_value(key_file, group, key, nullptr);
      YErrorHolder parse_error;
      YVariantPtr value(y_variant_parse(state.variant_type(), text ? text : "", nullptr, nullptr,
                                        parse_error.out()));
      y_free(text);
      if (!value) {
        y_printerr(_("error parsing key '%s' in schema '%s' as specified in override file '%s': "
                     "%s."),
                   key, group, filename, parse_error->message);
        ok = reject_entry(strict, _("--strict was specified; exiting.\n"),
                          _("Ignoring override for this key.\n"));
        continue;
      }
      // The range and choices checks need a parsed value, so they come after the parse and before
      // the default is touched.
      if (key_state_out_of_range(state, value.get())) {
        ok = reject_key(strict,
                        _("override for key '%s' in schema '%s' in override file '%s' is outside "
                          "the range given in the schema"),
                        key, group, filename);
        continue;
      }
      if (!state.strinfo.empty() && !is_valid_choices(value.get(), state.strinfo)) {
        ok = reject_key(strict,
                        _("override for key '%s' in schema '%s' in override file '%s' is not in "
                          "the list of valid choices"),
                        key, group, filename);
        continue;
      }
      key_state_set_default(state, value.get());
      // The estimate counts the bytes of each default, so one measured before this change no
      // longer describes the schema and is dropped.
      schema->second->output_estimate.reset();
    }
    y_strfreev(keys);
  }
  y_strfreev(groups);
  return ok;
}

// Files are applied one after another to the same table, so when two files set the same key, the
// later one decides. A file that fails to load is skipped as a whole without strict; with strict
// it ends the run before the files after it are read.
bool set_overrides(SchemaTable &schema_table, const std::vector<std::string> &files, bool strict) {
  for (const std::string &path : files) {
    const char *filename = path.c_str();
    YKeyFile *key_file = y_key_file_new();
    YErrorHolder error;
    if (!y_key_file_load_from_file(key_file, filename, Y_KEY_FILE_NONE, error.out())) {
      y_printerr("%s: %s.  ", filename, error->message);
      y_key_file_free(key_file);
      if (strict) {
        y_printerr("%s", _("--strict was specified; exiting.\n"));
        return false;
      }
      y_printerr("%s", _("Ignoring this file.\n"));
      continue;
    }
    bool ok = set_overrides_from_key_file(schema_table, key_file, filename, strict);
    // The key file is freed before ok is looked at, so that the strict return does not leak it.
    y_key_file_free(key_file);
    if (!ok) return false;
  }
  return true;
}
