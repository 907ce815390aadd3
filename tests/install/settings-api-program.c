/* The settings API as an application uses it, on the schemas of
 * settings-api.yschema.xml compiled into argv[2]:
 *
 *   settings-api keyfile DIR   defaults of every key type, writes (refused
 *                              ones store nothing), delayed writes, the
 *                              schema families; then, while the main loop
 *                              runs, `ysettings set org.test.api volume 42`
 *                              in another process.
 *   settings-api memory DIR    the program's own writes on the memory
 *                              backend (YSETTINGS_BACKEND=memory).
 *
 * Prints "ok WHAT" per group of checks, "FAILED ..." for a failed one. */
#include <stdlib.h>
#include <string.h>
#include <yio/yio.h>
#include <ylem.h>

#include "check.h"

/* What the "changed" handlers saw. */
static int changed_any;
/* Raised by on_volume, polled by check_done and compared with exact numbers, so own_writes and
   watched each zero it before they start counting. */
static int changed_volume;
static char last_key[64];
/* Starts at -1, which lies outside the key's 0 to 100, so a handler that never ran cannot pass for
   a delivered volume. */
static yint volume_seen = -1;
static YMainLoop *loop;

/* Connected without a key name, so it runs for a change of any key. At most 63 bytes are copied
   into the zeroed static buffer, so the last byte stays the terminator, and strncpy's padding
   wipes the rest of a longer earlier key. */
static void on_changed(YSettings *settings, const char *key, ypointer data) {
  (void)settings;
  (void)data;
  changed_any++;
  strncpy(last_key, key, sizeof last_key - 1);
}

/* Connected to "changed::volume" and so expects no other key. It reads the value back inside the
   handler, which shows that the new value is already readable while the signal is being delivered. */
static void on_volume(YSettings *settings, const char *key, ypointer data) {
  (void)data;
  CHECK(strcmp(key, "volume") == 0);
  changed_volume++;
  volume_seen = y_settings_get_int(settings, "volume");
}

/* Order counts: the strings are compared position by position. The lengths are compared first, so
   the loop can stop at the end of expected without running past strv; a NULL strv is a mismatch. */
static int strv_is(char **strv, const char *const *expected) {
  yuint i;
  if (!strv || y_strv_length(strv) != y_strv_length((char **)expected)) return 0;
  for (i = 0; expected[i]; i++)
    if (strcmp(strv[i], expected[i]) != 0) return 0;
  return 1;
}

/* Takes over the string and frees it whether or not it matches, so a getter's result can be
   checked inline. The comparison has to come before the free. */
static int string_is(char *owned, const char *expected) {
  int same = owned && strcmp(owned, expected) == 0;
  y_free(owned);
  return same;
}

/* Has to run before anything is written, since it expects the values the schema gives. */
static void defaults(YSettings *s) {
  static const char *const recent[] = {"a", "b", NULL};
  char **strv = y_settings_get_strv(s, "recent");
  CHECK(strcmp(y_type_name(y_settings_get_type()), "YSettings") == 0);
  CHECK(y_settings_get_boolean(s, "enabled") == TRUE);
  CHECK(y_settings_get_int(s, "volume") == 50);
  CHECK(y_settings_get_uint(s, "count") == 7);
  /* Needs more than 32 bits, so a getter that cut the value down would return another number. */
  CHECK(y_settings_get_int64(s, "big") == -5000000000LL);
  CHECK(y_settings_get_double(s, "ratio") == 0.25);
  CHECK(string_is(y_settings_get_string(s, "title"), "Untitled"));
  CHECK(strv_is(strv, recent));
  CHECK(y_settings_get_enum(s, "shape") == 5);
  /* Flags come back as one number: 1 | 8 is 9. */
  CHECK(y_settings_get_flags(s, "options") == (1 | 8));
  y_strfreev(strv);
  printf("ok defaults of every key type\n");
}

/* Starts from what own_writes left (volume 70, title "Own") and reads each value back through the
   same object. It ends with volume 60 and the title reset, which delayed relies on. */
static void writes(YSettings *s) {
  static const char *const files[] = {"x.txt", "y.txt", NULL};
  YVariant *value;
  char **strv;
  CHECK(y_settings_set_boolean(s, "enabled", FALSE) && !y_settings_get_boolean(s, "enabled"));
  /* Above 2147483647, the largest signed 32-bit number, so a detour through a signed int would
     show. */
  CHECK(y_settings_set_uint(s, "count", 3000000000u) &&
        y_settings_get_uint(s, "count") == 3000000000u);
  CHECK(y_settings_set_int64(s, "big", 1LL << 40) && y_settings_get_int64(s, "big") == 1LL << 40);
  CHECK(y_settings_set_double(s, "ratio", 0.75) && y_settings_get_double(s, "ratio") == 0.75);
  CHECK(y_settings_set_string(s, "title", "Report") &&
        string_is(y_settings_get_string(s, "title"), "Report"));
  CHECK(y_settings_set_strv(s, "recent", files));
  strv = y_settings_get_strv(s, "recent");
  CHECK(strv_is(strv, files));
  y_strfreev(strv);
  CHECK(y_settings_set_enum(s, "shape", 9) && y_settings_get_enum(s, "shape") == 9);
  CHECK(y_settings_set_flags(s, "options", 2 | 8) && y_settings_get_flags(s, "options") == (2 | 8));
  /* The new variant is handed over and not unreferenced here, while the one that
     y_settings_get_value returns belongs to the caller and is released below. */
  CHECK(y_settings_set_value(s, "mode", y_variant_new_string("manual")));
  value = y_settings_get_value(s, "mode");
  CHECK(strcmp(y_variant_get_string(value, NULL), "manual") == 0);
  y_variant_unref(value);

  /* Refused: outside the range or choices, no such enum value or flag. */
  CHECK(y_settings_set_int(s, "volume", 60));
  /* 101 is the first value past the upper bound. The 60 stored just before differs from the
     default 50, so falling back to the default would be noticed as well as storing 101. */
  CHECK(!y_settings_set_int(s, "volume", 101) && y_settings_get_int(s, "volume") == 60);
  CHECK(!y_settings_set_double(s, "ratio", 1.5) && y_settings_get_double(s, "ratio") == 0.75);
  CHECK(!y_settings_set_value(s, "mode", y_variant_new_string("sideways")));
  CHECK(!y_settings_set_enum(s, "shape", 3) && y_settings_get_enum(s, "shape") == 9);
  CHECK(!y_settings_set_flags(s, "options", 4) && y_settings_get_flags(s, "options") == (2 | 8));
  /* A key of another type than the setter's. */
  CHECK(!y_settings_set_string(s, "volume", "loud") && y_settings_get_int(s, "volume") == 60);

  /* The reset drops "Draft", so the next read gives the schema's default again. */
  CHECK(y_settings_set_string(s, "title", "Draft") && y_settings_reset(s, "title"));
  CHECK(string_is(y_settings_get_string(s, "title"), "Untitled"));
  printf("ok writes, refused writes store nothing\n");
}

/* Uses two objects on the same keys: held collects its writes, s stands for everybody else. Until
   the apply, held reads "Held" while s still reads "Untitled"; afterwards both agree. */
static void delayed(YSettings *s) {
  YSettings *held = y_settings_new("org.test.api");
  y_settings_delay(held);
  CHECK(y_settings_set_string(held, "title", "Held"));
  CHECK(string_is(y_settings_get_string(held, "title"), "Held"));
  CHECK(string_is(y_settings_get_string(s, "title"), "Untitled"));
  CHECK(y_settings_apply(held));
  CHECK(string_is(y_settings_get_string(s, "title"), "Held"));
  y_object_unref(held);
  printf("ok delayed writes\n");
}

static void children_and_paths(YSettings *s) {
  static const char *const panel[] = {"panel", NULL};
  char **names = y_settings_list_children(s);
  YSettings *child = y_settings_get_child(s, "panel");
  /* This schema has no path of its own, so the caller supplies one. The same key "width" then
     exists twice: 400 is stored under /org/test/other/ while the child goes on reading 300. */
  YSettings *placed = y_settings_new_with_path("org.test.api.panel", "/org/test/other/");
  CHECK(strv_is(names, panel));
  y_strfreev(names);
  CHECK(child && y_settings_get_int(child, "width") == 300);
  CHECK(placed && y_settings_set_int(placed, "width", 400));
  /* The child's key is locked through YSETTINGS_LOCKS; the placed copy's not. */
  CHECK(child && !y_settings_is_writable(child, "width") && y_settings_is_writable(s, "volume"));
  CHECK(child && !y_settings_set_int(child, "width", 500) &&
        y_settings_get_int(child, "width") == 300);
  if (child) y_object_unref(child);
  if (placed) y_object_unref(placed);
  /* Each is a critical report naming what is wrong. */
  CHECK(y_settings_new("org.test.missing") == NULL);
  /* The panel schema cannot be used without a path, and the next call fails for the opposite
     reason: org.test.api is fixed at /org/test/api/ and accepts no other. */
  CHECK(y_settings_new("org.test.api.panel") == NULL);
  CHECK(y_settings_new_with_path("org.test.api", "/org/test/elsewhere/") == NULL);
  printf("ok children and paths\n");
}

static void schemas(const char *dir) {
  /* Kept in alphabetical order because strv_is compares by position; a key added to the schema has
     to be inserted here at its sorted place. */
  static const char *const keys[] = {"big",    "count", "enabled", "mode",   "options", "ratio",
                                     "recent", "shape", "title",   "volume", NULL};
  static const char *const fixed[] = {"org.test.api", NULL};
  static const char *const relocatable[] = {"org.test.api.panel", NULL};
  YError *error = NULL;
  YSettingsSchemaSource *source = y_settings_schema_source_new_from_directory(
      dir, y_settings_schema_source_get_default(), TRUE, &error);
  YSettingsSchema *schema;
  YSettingsSchemaKey *key;
  YSettings *s;
  YVariant *value;
  char **a = NULL, **b = NULL;
  CHECK(source != NULL && error == NULL);
  if (!source) return;
  /* Takes a reference and drops it again, so the source is still held once afterwards. The schema
     and the key get the same treatment below. */
  y_settings_schema_source_unref(y_settings_schema_source_ref(source));
  /* FALSE leaves out the parent source, so just the directory's own schemas are listed: those with
     a fixed path in a, the relocatable ones in b. */
  y_settings_schema_source_list_schemas(source, FALSE, &a, &b);
  CHECK(strv_is(a, fixed) && strv_is(b, relocatable));
  y_strfreev(a);
  y_strfreev(b);
  CHECK(y_settings_schema_source_lookup(source, "org.test.missing", TRUE) == NULL);
  schema = y_settings_schema_source_lookup(source, "org.test.api", TRUE);
  CHECK(schema != NULL);
  if (!schema) return;
  y_settings_schema_unref(y_settings_schema_ref(schema));
  CHECK(strcmp(y_settings_schema_get_id(schema), "org.test.api") == 0);
  CHECK(strcmp(y_settings_schema_get_path(schema), "/org/test/api/") == 0);
  CHECK(y_settings_schema_has_key(schema, "volume") && !y_settings_schema_has_key(schema, "panel"));
  a = y_settings_schema_list_keys(schema);
  b = y_settings_schema_list_children(schema);
  CHECK(strv_is(a, keys) && strv_is(b, (const char *const[]){"panel", NULL}));
  y_strfreev(a);
  y_strfreev(b);
  /* The settings object is assigned inside the argument so that it can be released below. The two
     NULLs select the default backend and the schema's own path. */
  a = y_settings_list_keys(s = y_settings_new_full(schema, NULL, NULL));
  CHECK(strv_is(a, keys));
  y_strfreev(a);
  y_object_unref(s);

  key = y_settings_schema_get_key(schema, "volume");
  y_settings_schema_key_unref(y_settings_schema_key_ref(key));
  CHECK(strcmp(y_settings_schema_key_get_name(key), "volume") == 0);
  CHECK(strcmp(y_variant_type_peek_string(y_settings_schema_key_get_value_type(key)), "i") == 0);
  value = y_settings_schema_key_get_default_value(key);
  CHECK(y_variant_get_int32(value) == 50);
  y_variant_unref(value);
  value = y_settings_schema_key_get_range(key);
  /* The range is a pair of its kind and a boxed value, here the bounds 0 and 100. string_is frees
     the printed text. */
  CHECK(string_is(y_variant_print(value, FALSE), "('range', <(0, 100)>)"));
  y_variant_unref(value);
  /* Sinking the floating reference makes the variant ours, so it survives the range check and the
     unref below is the matching release. */
  value = y_variant_ref_sink(y_variant_new_int32(101));
  CHECK(!y_settings_schema_key_range_check(key, value));
  y_variant_unref(value);
  y_settings_schema_key_unref(key);
  y_settings_schema_unref(schema);
  y_settings_schema_source_unref(source);
  printf("ok schema sources, schemas and keys\n");
}

/* system() blocks the main loop until the command has ended, so the change can be dispatched only
   after this returns. FALSE makes the timeout run once. */
static yboolean run_ysettings(ypointer data) {
  (void)data;
  CHECK(system("ysettings set org.test.api volume 42") == 0);
  return FALSE;
}

static yboolean stop(ypointer data) {
  (void)data;
  y_main_loop_quit(loop);
  return FALSE;
}

/* Polls every 20 ms and keeps itself alive with TRUE until on_volume has run; then it hands over
   to a single delayed stop. */
static yboolean check_done(ypointer data) {
  (void)data;
  if (changed_volume == 0) return TRUE;
  /* Give a second delivery the time to show up before stopping. */
  y_timeout_add(300, stop, NULL);
  return FALSE;
}

/* Another process writes while the main loop runs. */
static void watched(YSettings *s) {
  /* Ends the loop after 10 seconds if no change arrives, so the checks below fail instead of the
     program hanging. It is removed after the run because it would otherwise outlive the loop it
     quits. */
  yuint guard;
  changed_volume = 0;
  loop = y_main_loop_new(NULL, FALSE);
  y_timeout_add(100, run_ysettings, NULL);
  y_timeout_add(20, check_done, NULL);
  guard = y_timeout_add(10000, stop, NULL);
  y_main_loop_run(loop);
  y_source_remove(guard);
  y_main_loop_unref(loop);
  CHECK(changed_volume == 1);
  CHECK(volume_seen == 42 && y_settings_get_int(s, "volume") == 42);
  /* Leaves 64 as the stored volume; the sync makes sure the write has gone out before the program
     ends. */
  CHECK(y_settings_set_int(s, "volume", 64));
  y_settings_sync();
  printf("ok another process's write\n");
}

/* The program's own writes emit "changed" at once, for that key only. */
static void own_writes(YSettings *s) {
  /* No main loop runs in this function, so each count has to be right as soon as the setter
     returns. */
  changed_any = changed_volume = 0;
  CHECK(y_settings_set_int(s, "volume", 70));
  CHECK(changed_any == 1 && changed_volume == 1 && strcmp(last_key, "volume") == 0 &&
        volume_seen == 70);
  CHECK(y_settings_set_string(s, "title", "Own"));
  CHECK(changed_any == 2 && changed_volume == 1 && strcmp(last_key, "title") == 0);
  /* -1 is below the range: the write is refused and announces nothing, so the count stays at 2. */
  CHECK(!y_settings_set_int(s, "volume", -1) && changed_any == 2);
  printf("ok own writes are announced\n");
}

/* Returns 2 for a wrong number of arguments and 1 for a missing schema or a failed check. The
   order of the calls matters, as each group starts from the values the one before it left. */
int main(int argc, char **argv) {
  YSettings *s;
  if (argc != 3) return 2;
  s = y_settings_new("org.test.api");
  if (!s) return 1;
  y_signal_connect(s, "changed", Y_CALLBACK(on_changed), NULL);
  y_signal_connect(s, "changed::volume", Y_CALLBACK(on_volume), NULL);
  defaults(s);
  own_writes(s);
  if (strcmp(argv[1], "keyfile") == 0) {
    writes(s);
    delayed(s);
    children_and_paths(s);
    schemas(argv[2]);
    watched(s);
  }
  y_object_unref(s);
  if (failures == 0) printf("all checks passed\n");
  return failures == 0 ? 0 : 1;
}
