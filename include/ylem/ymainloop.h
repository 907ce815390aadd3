/* The main loop for applications: a loop runs the sources attached to its
 * context (NULL: the default context) until it is quit. Sources are
 * identified by ids (never 0); a source whose callback returns false is
 * removed. Single-threaded. */
#ifndef YLEM_YMAINLOOP_H
#define YLEM_YMAINLOOP_H

#ifndef __cplusplus
#include <stdbool.h>
#endif
#include <ylem/ytypes.h>

Y_BEGIN_DECLS

typedef struct YMainContext YMainContext;
typedef struct YMainLoop YMainLoop;

/* A callback of a timeout or idle source; returning false removes the source. */
typedef bool (*YSourceFunc)(ypointer data);

/* A new loop over context (NULL: the default context); is_running as if
 * y_main_loop_run had been called. Release with y_main_loop_unref. */
YMainLoop *y_main_loop_new(YMainContext *context, bool is_running);
YMainLoop *y_main_loop_ref(YMainLoop *loop);
void y_main_loop_unref(YMainLoop *loop);
/* Dispatches the context's sources until y_main_loop_quit is called. */
void y_main_loop_run(YMainLoop *loop);
/* Makes y_main_loop_run return (also when called from a callback). */
void y_main_loop_quit(YMainLoop *loop);
bool y_main_loop_is_running(YMainLoop *loop);

/* Calls function every interval_ms milliseconds (the first time after one
 * interval) until it returns false. Returns the source id. */
yuint y_timeout_add(yuint interval_ms, YSourceFunc function, ypointer data);
/* Calls function whenever nothing more urgent is ready, until it returns false. */
yuint y_idle_add(YSourceFunc function, ypointer data);
/* Removes the source with this id; false (with a critical report) when there
 * is none. */
bool y_source_remove(yuint id);

Y_END_DECLS

#endif
