/* Settings bound to an object's properties, as an application binds them:
 *
 *   settings-bind DIR   binds the keys of org.test.bind to a player object's
 *                       properties both ways, sees a refused value leave key
 *                       and property as they were, `ysettings set` in another
 *                       process reach the property through the main loop, a
 *                       lock in DIR/locks turn a key read-only
 *                       ("writable-changed"), and uses revert, unapplied
 *                       changes, user and default values, the settings'
 *                       properties and the backends of y_settings_new_full.
 *
 * Prints "ok WHAT" per group of checks, "FAILED ..." for a failed one; the
 * last volume it stores is 44. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <yio/yio.h>
#include <ylem.h>

#include "check.h"

/* ---- The player: a property for each kind of key ---- */

typedef enum { SHAPE_CIRCLE = 0, SHAPE_SQUARE = 5, SHAPE_TRIANGLE = 7 } Shape;

/* Each call registers the name anew, so it is called just once, from the class initialiser. The
   table is static because the type system keeps using it, and the row with a NULL name ends it. */
static YType shape_get_type(void) {
  static const YEnumValue values[] = {{SHAPE_CIRCLE, "SHAPE_CIRCLE", "circle"},
                                      {SHAPE_SQUARE, "SHAPE_SQUARE", "square"},
                                      {SHAPE_TRIANGLE, "SHAPE_TRIANGLE", "triangle"},
                                      {0, NULL, NULL}};
  return y_enum_register_static("BindShape", values);
}

static YType options_get_type(void) {
  static const YFlagsValue values[] = {
      {1, "OPTION_FAST", "fast"}, {2, "OPTION_QUIET", "quiet"}, {0, NULL, NULL}};
  return y_flags_register_static("BindOptions", values);
}

Y_DECLARE_FINAL_TYPE(BindPlayer, bind_player, BIND, PLAYER, YObject);

/* The parent instance has to come first, so that a pointer to the player is also a valid YObject
   pointer. */
struct _BindPlayer {
  YObject parent_instance;
  int volume;
  yboolean loud;
  char *mode;
  int shape;
  yuint options;
  double ratio;
};

/* Property ids start at 1; PROP_0 only takes up the zero. */
enum { PROP_0, PROP_VOLUME, PROP_LOUD, PROP_MODE, PROP_SHAPE, PROP_OPTIONS, PROP_RATIO };

/* Generates bind_player_get_type and bind_player_parent_class and refers to the class_init and
   init functions below by name. */
Y_DEFINE_TYPE(BindPlayer, bind_player, Y_TYPE_OBJECT);

static void bind_player_set_property(YObject *object, yuint id, const YValue *value,
                                     YParamSpec *pspec) {
  BindPlayer *self = BIND_PLAYER(object);
  (void)pspec;
  switch (id) {
    case PROP_VOLUME: self->volume = y_value_get_int(value); break;
    case PROP_LOUD: self->loud = y_value_get_boolean(value); break;
    case PROP_MODE:
      /* The player owns its mode string: the old one is freed and the new one copied, since the
         value is only lent for the call. */
      y_free(self->mode);
      self->mode = y_value_dup_string(value);
      break;
    case PROP_SHAPE: self->shape = y_value_get_enum(value); break;
    case PROP_OPTIONS: self->options = y_value_get_flags(value); break;
    case PROP_RATIO: self->ratio = y_value_get_double(value); break;
    default: break;
  }
}

static void bind_player_get_property(YObject *object, yuint id, YValue *value, YParamSpec *pspec) {
  BindPlayer *self = BIND_PLAYER(object);
  (void)pspec;
  switch (id) {
    case PROP_VOLUME: y_value_set_int(value, self->volume); break;
    case PROP_LOUD: y_value_set_boolean(value, self->loud); break;
    case PROP_MODE: y_value_set_string(value, self->mode); break;
    case PROP_SHAPE: y_value_set_enum(value, self->shape); break;
    case PROP_OPTIONS: y_value_set_flags(value, self->options); break;
    case PROP_RATIO: y_value_set_double(value, self->ratio); break;
    default: break;
  }
}

/* Frees the player's own string first and chains up last, because the parent's finalize ends the
   object. */
static void bind_player_finalize(YObject *object) {
  y_free(BIND_PLAYER(object)->mode);
  Y_OBJECT_CLASS(bind_player_parent_class)->finalize(object);
}

/* The accessors are set before the properties are installed, since installing a readable or
   writable property requires them. */
static void bind_player_class_init(BindPlayerClass *klass) {
  YObjectClass *object_class = Y_OBJECT_CLASS(klass);
  object_class->set_property = bind_player_set_property;
  object_class->get_property = bind_player_get_property;
  object_class->finalize = bind_player_finalize;
  /* Wider than the key's range, so the key can refuse what the property
   * takes. */
  y_object_class_install_property(
      object_class, PROP_VOLUME,
      y_param_spec_int("volume", NULL, NULL, 0, 1000, 0, Y_PARAM_READWRITE));
  y_object_class_install_property(
      object_class, PROP_LOUD, y_param_spec_boolean("loud", NULL, NULL, FALSE, Y_PARAM_READWRITE));
  y_object_class_install_property(object_class, PROP_MODE,
                                  y_param_spec_string("mode", NULL, NULL, NULL, Y_PARAM_READWRITE));
  /* Accepts all three shapes, including the triangle that the key refuses; both_ways needs that
     difference. */
  y_object_class_install_property(
      object_class, PROP_SHAPE,
      y_param_spec_enum("shape", NULL, NULL, shape_get_type(), SHAPE_CIRCLE, Y_PARAM_READWRITE));
  y_object_class_install_property(
      object_class, PROP_OPTIONS,
      y_param_spec_flags("options", NULL, NULL, options_get_type(), 0, Y_PARAM_READWRITE));
  y_object_class_install_property(
      object_class, PROP_RATIO,
      y_param_spec_double("ratio", NULL, NULL, 0.0, 10.0, 0.0, Y_PARAM_READWRITE));
}

/* Nothing to set: an instance starts zeroed, so volume is 0, mode NULL and ratio 0.0 until a
   binding fills them. */
static void bind_player_init(BindPlayer *self) { (void)self; }

/* ---- Waiting in the main loop ---- */

static YMainLoop *loop;
static int volume_notified, unapplied_notified, writable_changed;

/* Counts the notifications in the int that data points to. */
static void count_notify(YObject *object, YParamSpec *pspec, ypointer data) {
  (void)object;
  (void)pspec;
  (*(int *)data)++;
}

static void on_writable_changed(YSettings *settings, const char *key, ypointer data) {
  (void)settings;
  (void)data;
  CHECK(strcmp(key, "volume") == 0);
  writable_changed++;
}

/* The counter that check_done polls. run_until sets it before the loop starts, so it is never read
   while NULL. */
static int *waiting_for;

/* Serves both as the 10-second limit and as the delayed end after a delivery. */
static yboolean stop(ypointer data) {
  (void)data;
  y_main_loop_quit(loop);
  return Y_SOURCE_REMOVE;
}

/* Stays installed while the counter is 0. On the first delivery it arranges the stop and removes
   itself, so the stop is scheduled once. */
static yboolean check_done(ypointer data) {
  (void)data;
  if (*waiting_for == 0) return Y_SOURCE_CONTINUE;
  y_timeout_add(200, stop, NULL); /* a second delivery would show up meanwhile */
  return Y_SOURCE_REMOVE;
}

/* Runs the main loop from `start` until *counter moves (or 10 seconds). */
static void run_until(int *counter, YSourceFunc start, ypointer data) {
  /* The time limit: without it a notification that never comes would keep the loop running for
     good. It is removed after the run so that it cannot fire in a later loop. */
  yuint guard;
  *counter = 0;
  waiting_for = counter;
  loop = y_main_loop_new(NULL, FALSE);
  /* The action starts from inside the loop, so its effects are delivered while the loop runs.
     Polls before the 100 ms are up simply find the counter at 0. */
  y_timeout_add(100, start, data);
  y_timeout_add(20, check_done, NULL);
  guard = y_timeout_add(10000, stop, NULL);
  y_main_loop_run(loop);
  y_source_remove(guard);
  y_main_loop_unref(loop);
}

static yboolean run_ysettings(ypointer data) {
  (void)data;
  CHECK(system("ysettings set org.test.bind volume 33") == 0);
  return Y_SOURCE_REMOVE;
}

/* Writes the key's full path, the schema's path /org/test/bind/ followed by the key name. data is
   the file name, which has to stay valid until the loop has ended. */
static yboolean write_lock(ypointer data) {
  FILE *locks = fopen((const char *)data, "w");
  CHECK(locks != NULL);
  if (locks) {
    fputs("/org/test/bind/volume\n", locks);
    fclose(locks);
  }
  return Y_SOURCE_REMOVE;
}

/* ---- Checks ---- */

static void both_ways(YSettings *s, BindPlayer *p) {
  char *mode = NULL;
  y_settings_bind(s, "volume", p, "volume", Y_SETTINGS_BIND_DEFAULT);
  /* Inverted: muted FALSE gives loud TRUE, and setting loud to FALSE below stores muted TRUE. */
  y_settings_bind(s, "muted", p, "loud", Y_SETTINGS_BIND_INVERT_BOOLEAN);
  y_settings_bind(s, "mode", p, "mode", Y_SETTINGS_BIND_DEFAULT);
  y_settings_bind(s, "shape", p, "shape", Y_SETTINGS_BIND_DEFAULT);
  y_settings_bind(s, "options", p, "options", Y_SETTINGS_BIND_DEFAULT);
  /* At binding the property takes the key's value. */
  CHECK(p->volume == 50 && p->loud == TRUE && strcmp(p->mode, "auto") == 0);
  /* The key's default shape arrives as 5, the square, and its options as 1, the fast flag alone. */
  CHECK(p->shape == SHAPE_SQUARE && p->options == 1);

  /* Property to key. */
  y_object_set(p, "volume", 70, "loud", FALSE, "mode", "manual", "shape", SHAPE_CIRCLE, "options",
               3u, NULL);
  /* One y_object_set call changed five properties, and each has already reached its key here,
     without a main loop. */
  CHECK(y_settings_get_int(s, "volume") == 70 && y_settings_get_boolean(s, "muted"));
  mode = y_settings_get_string(s, "mode");
  CHECK(strcmp(mode, "manual") == 0);
  y_free(mode);
  CHECK(y_settings_get_enum(s, "shape") == 0 && y_settings_get_flags(s, "options") == 3);

  /* Key to property. */
  CHECK(y_settings_set_int(s, "volume", 60) && p->volume == 60);
  CHECK(y_settings_set_boolean(s, "muted", FALSE) && p->loud == TRUE);
  CHECK(y_settings_set_string(s, "mode", "auto") && strcmp(p->mode, "auto") == 0);
  printf("ok bound both ways, inverted and by nick\n");

  /* Refused by the key: neither side changes. */
  y_object_set(p, "volume", 500, NULL);
  /* 500 fits the property's 0 to 1000 but not the key. The key keeps 60 and the property is put
     back to it. */
  CHECK(p->volume == 60 && y_settings_get_int(s, "volume") == 60);
  y_object_set(p, "mode", "turbo", NULL);
  CHECK(strcmp(p->mode, "auto") == 0);
  y_object_set(p, "shape", SHAPE_TRIANGLE, NULL);
  /* The triangle is a valid value of the property's type, so it is the key that turns it down;
     both sides stay at the circle, 0. */
  CHECK(p->shape == SHAPE_CIRCLE && y_settings_get_enum(s, "shape") == 0);
  printf("ok a refused value leaves key and property unchanged\n");

  /* Another process's write reaches the property through the main loop. */
  y_signal_connect(p, "notify::volume", Y_CALLBACK(count_notify), &volume_notified);
  run_until(&volume_notified, run_ysettings, NULL);
  /* Exactly one notification, although the loop runs on for 200 ms after the first. The 33 stays
     stored, and delayed builds on it. */
  CHECK(volume_notified == 1 && p->volume == 33);
  printf("ok another process's write reaches the property\n");

  /* Mismatched types bind nothing. */
  y_settings_bind(s, "volume", p, "mode", Y_SETTINGS_BIND_DEFAULT);
  y_settings_bind(s, "volume", p, "no-such-property", Y_SETTINGS_BIND_DEFAULT);
  /* Inversion makes sense for booleans only, so an integer key is turned down too. */
  y_settings_bind(s, "volume", p, "volume", Y_SETTINGS_BIND_INVERT_BOOLEAN);
  CHECK(p->volume == 33 && strcmp(p->mode, "auto") == 0);
}

/* GET lets values flow from key to property only, SET from property to key only. One object of
   each kind on the same key shows both directions apart. */
static void one_way(YSettings *s) {
  BindPlayer *reader = y_object_new(bind_player_get_type(), NULL);
  BindPlayer *writer = y_object_new(bind_player_get_type(), NULL);
  y_settings_bind(s, "ratio", reader, "ratio", Y_SETTINGS_BIND_GET);
  y_settings_bind(s, "ratio", writer, "ratio", Y_SETTINGS_BIND_SET);
  CHECK(reader->ratio == 0.5 && writer->ratio == 0.0); /* SET alone copies nothing at first */
  y_object_set(reader, "ratio", 2.0, NULL);
  /* The reader's 2.0 stays in the reader; the key still holds 0.5. */
  CHECK(y_settings_get_double(s, "ratio") == 0.5);
  y_object_set(writer, "ratio", 3.0, NULL);
  /* The writer's 3.0 goes to the key and from there on to the reader. */
  CHECK(y_settings_get_double(s, "ratio") == 3.0 && reader->ratio == 3.0);
  CHECK(y_settings_set_double(s, "ratio", 4.0) && writer->ratio == 3.0);

  /* Unbound: the key goes its own way. */
  y_settings_unbind(reader, "ratio");
  y_settings_unbind(reader, "ratio"); /* not bound any more: refused */
  /* 4.0 is what the reader got from the write before the unbinding; 5.0 no longer reaches it. */
  CHECK(y_settings_set_double(s, "ratio", 5.0) && reader->ratio == 4.0);
  /* A bound object that goes away takes its binding along. */
  y_object_unref(writer);
  y_object_unref(reader);
  /* Needed by delayed, which expects ratio to have no user value. */
  CHECK(y_settings_reset(s, "ratio"));
  printf("ok one-way bindings and unbinding\n");
}

static void delayed(YSettings *s) {
  YSettings *d = y_settings_new("org.test.bind");
  YVariant *v;
  /* Both start as TRUE, so the FALSE checked below must have come from y_object_get. */
  yboolean delay_apply = TRUE, unapplied = TRUE;
  char *schema_id = NULL, *path = NULL;
  YObject *backend = NULL;

  /* The strings come back as copies and the backend with a reference, so all three are released
     below. */
  y_object_get(d, "schema-id", &schema_id, "path", &path, "delay-apply", &delay_apply,
               "has-unapplied", &unapplied, "backend", &backend, NULL);
  CHECK(strcmp(schema_id, "org.test.bind") == 0 && strcmp(path, "/org/test/bind/") == 0);
  CHECK(!delay_apply && !unapplied && backend != NULL);
  y_free(schema_id);
  y_free(path);
  y_object_unref(backend);
  y_object_set(d, "path", "/elsewhere/", NULL); /* construct-only: refused */
  y_object_set(d, "has-unapplied", TRUE, NULL); /* read-only: refused */

  v = y_settings_get_default_value(d, "volume");
  CHECK(v && y_variant_get_int32(v) == 50);
  y_variant_unref(v);
  /* The user value is what was stored, here the 33 written by the ysettings command, while the
     default stays at 50 whatever is stored. */
  v = y_settings_get_user_value(d, "volume");
  CHECK(v && y_variant_get_int32(v) == 33);
  y_variant_unref(v);
  CHECK(y_settings_get_user_value(d, "ratio") == NULL);

  y_signal_connect(d, "notify::has-unapplied", Y_CALLBACK(count_notify), &unapplied_notified);
  y_settings_delay(d);
  y_object_get(d, "delay-apply", &delay_apply, NULL);
  CHECK(delay_apply && !y_settings_get_has_unapplied(d));
  /* Two writes but one notification: has-unapplied turns TRUE at 12 and is still TRUE at 13, so
     nothing more is announced. */
  CHECK(y_settings_set_int(d, "volume", 12) && y_settings_set_int(d, "volume", 13));
  CHECK(y_settings_get_has_unapplied(d) && unapplied_notified == 1);
  v = y_settings_get_user_value(d, "volume");
  /* d sees its pending 13 even as a user value, while s still reads the stored 33. */
  CHECK(v && y_variant_get_int32(v) == 13 && y_settings_get_int(s, "volume") == 33);
  y_variant_unref(v);
  /* Throws 13 away. has-unapplied falls back to FALSE, which is the second notification. */
  y_settings_revert(d);
  CHECK(!y_settings_get_has_unapplied(d) && unapplied_notified == 2);
  CHECK(y_settings_get_int(d, "volume") == 33);
  /* The write raises has-unapplied and the apply lowers it again, which brings the count from 2 to
     4. */
  CHECK(y_settings_set_int(d, "volume", 44) && y_settings_apply(d));
  CHECK(y_settings_get_int(s, "volume") == 44 && unapplied_notified == 4);
  y_object_unref(d);
  printf("ok revert, unapplied changes, user and default values, properties\n");
}

static void backends(const char *dir) {
  YSettingsSchema *schema = y_settings_schema_source_lookup(y_settings_schema_source_get_default(),
                                                            "org.test.bind", TRUE);
  YSettingsBackend *memory = y_settings_backend_new_memory();
  char file[4096], *text = NULL;
  YSettingsBackend *keyfile;
  YSettings *in_memory, *in_file;
  FILE *f;
  long size;

  snprintf(file, sizeof file, "%s/own.ini", dir);
  keyfile = y_settings_backend_new_keyfile(file);
  in_memory = y_settings_new_full(schema, memory, NULL);
  in_file = y_settings_new_full(schema, keyfile, NULL);
  /* 50 and not the 44 stored by delayed: each object reads only from the backend it was given. */
  CHECK(y_settings_get_int(in_memory, "volume") == 50);
  CHECK(y_settings_set_int(in_memory, "volume", 1) && y_settings_get_int(in_memory, "volume") == 1);
  CHECK(y_settings_set_int(in_file, "volume", 9));
  /* The file is read directly below, so the pending write has to be on disk first. */
  y_settings_sync();
  f = fopen(file, "r");
  CHECK(f != NULL);
  if (f) {
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    rewind(f);
    /* One zeroed byte more than the file holds ends the text for strstr. */
    text = y_malloc0((ysize)size + 1);
    CHECK(fread(text, 1, (size_t)size, f) == (size_t)size);
    fclose(f);
    /* The file groups keys under their path in brackets, one name=value to a line. */
    CHECK(strstr(text, "[/org/test/bind/]") && strstr(text, "volume=9"));
    y_free(text);
  }
  y_object_unref(in_memory);
  y_object_unref(in_file);
  y_object_unref(memory);
  y_object_unref(keyfile);
  y_settings_schema_unref(schema);
  printf("ok memory and key-file backends of y_settings_new_full\n");
}

/* Comes last because volume cannot be written any more afterwards. The handler is connected before
   the lock is written, and the local path buffer is valid throughout, as run_until returns only
   after the loop has ended. */
static void locked(YSettings *s, const char *dir) {
  char locks[4096];
  snprintf(locks, sizeof locks, "%s/locks", dir);
  CHECK(y_settings_is_writable(s, "volume"));
  y_signal_connect(s, "writable-changed::volume", Y_CALLBACK(on_writable_changed), NULL);
  run_until(&writable_changed, write_lock, locks);
  CHECK(writable_changed == 1 && !y_settings_is_writable(s, "volume"));
  /* The lock is what refuses 20, as values around it, 13 and 44, were accepted earlier. */
  CHECK(!y_settings_set_int(s, "volume", 20) && y_settings_get_int(s, "volume") == 44);
  printf("ok a new lock is announced\n");
}

/* The groups depend on each other: both_ways leaves volume at 33, one_way resets ratio, delayed
   stores 44 and locked freezes it. */
int main(int argc, char **argv) {
  YSettings *s;
  BindPlayer *p;
  if (argc != 2) return 2;
  s = y_settings_new("org.test.bind");
  if (!s) return 1;
  p = y_object_new(bind_player_get_type(), NULL);
  both_ways(s, p);
  one_way(s);
  delayed(s);
  backends(argv[1]);
  locked(s, argv[1]);
  /* The player has been bound since both_ways, so it has followed the 44 that another settings
     object applied, and the refused 20 has not touched it. */
  CHECK(p->volume == 44);
  y_object_unref(p);
  y_object_unref(s);
  if (failures == 0) printf("all checks passed\n");
  return failures == 0 ? 0 : 1;
}
