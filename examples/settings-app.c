/* Reads, writes and watches the "volume" key of org.example.app (the schemas
 * of data/schemas, compiled where ysettings finds them): prints the volume,
 * turns it up by 5, then waits, for at most 10 seconds, until another
 * program changes it.
 *
 *   cc -o settings-app examples/settings-app.c $(pkg-config --cflags --libs yio-2.0)
 *   ./settings-app &
 *   ysettings set org.example.app volume 30
 */
#include <stdio.h>
#include <yio/yio.h>
#include <ylem.h>

static YMainLoop *loop;
static int changes;

/* Called for this program's own write and for other programs' writes. */
static void on_volume_changed(YSettings *settings, const char *key, ypointer data) {
  (void)data;
  printf("changed: %s = %d\n", key, y_settings_get_int(settings, key));
  fflush(stdout);
  if (++changes == 2) y_main_loop_quit(loop);
}

static yboolean give_up(ypointer data) {
  (void)data;
  fprintf(stderr, "no other program changed the volume\n");
  y_main_loop_quit(loop);
  return FALSE;
}

int main(void) {
  YSettings *settings = y_settings_new("org.example.app");
  int volume;

  if (!settings) return 1;
  volume = y_settings_get_int(settings, "volume");
  printf("volume: %d\n", volume);
  y_signal_connect(settings, "changed::volume", Y_CALLBACK(on_volume_changed), NULL);
  /* The key's range is 0 to 100; a value outside it is refused. */
  if (!y_settings_set_int(settings, "volume", volume <= 95 ? volume + 5 : 0))
    fprintf(stderr, "the volume is not writable\n");

  loop = y_main_loop_new(NULL, FALSE);
  y_timeout_add(10000, give_up, NULL);
  y_main_loop_run(loop);
  y_main_loop_unref(loop);
  y_object_unref(settings);
  return changes == 2 ? 0 : 1;
}
