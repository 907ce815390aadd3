/* Applications (included by yio/yio.h): one instance per application id on
 * the session bus, reached through org.freedesktop.Application, and the
 * named actions it offers to other programs.
 *
 *   YApplication *app = y_application_new ("org.example.Viewer",
 *                                           Y_APPLICATION_FLAGS_HANDLES_OPEN);
 *   YSimpleAction *quit = y_simple_action_new ("quit", NULL);
 *   y_signal_connect (quit, "activate", Y_CALLBACK (on_quit), app);
 *   y_action_map_add_action (Y_ACTION_MAP (app), Y_ACTION (quit));
 *   y_signal_connect (app, "activate", Y_CALLBACK (on_activate), NULL);
 *   int status = y_application_run (app, argc, argv);
 *
 * The first instance owns the id on the session bus and exports
 * org.freedesktop.Application (Activate, Open, ActivateAction) at the path
 * made from the id ("org.example.Viewer" gives "/org/example/Viewer", a "-"
 * becomes "_"); a later instance hands its request to the first and
 * returns 0. Handlers of "startup", "activate" and "shutdown" are
 *   void handler (YApplication *application, ypointer user_data);
 * and of "open"
 *   void handler (YApplication *application, char **uris, yint n_uris,
 *                 ypointer user_data);
 * with the file URIs NULL-terminated and owned by the emission. While a
 * request from the bus is handled, DESKTOP_STARTUP_ID holds the request's
 * "desktop-startup-id" platform data.
 *
 * An action's "activate" handler is
 *   void handler (YSimpleAction *action, YVariant *parameter, ypointer user_data);
 * with parameter NULL for an action without a parameter type. */
#ifndef YIO_YAPPLICATION_H
#define YIO_YAPPLICATION_H

#include <ylem-object.h>
#include <yio/ydbus.h>
#include <ylem/ytypes.h>
#include <ylem/yvariant.h>

Y_BEGIN_DECLS

/* --- Actions --- */

/** The type of the YAction interface. */
YType y_action_get_type(void);
/** Declares YAction, the cast Y_ACTION (p), the check Y_IS_ACTION (p) and
 * Y_ACTION_GET_IFACE (p). */
Y_DECLARE_INTERFACE(YAction, y_action, Y, ACTION, YObject);

/* What an action implements. */
struct _YActionInterface {
  YTypeInterface y_iface;
  const char *(*get_name)(YAction *action);
  const YVariantType *(*get_parameter_type)(YAction *action);
  yboolean (*get_enabled)(YAction *action);
  void (*activate)(YAction *action, YVariant *parameter);
  /*< private >*/
  ypointer padding[4];
};

/** The action's name (transfer none). */
const char *y_action_get_name(YAction *action);
/** The type of the parameter the action takes, NULL for none (transfer none). */
const YVariantType *y_action_get_parameter_type(YAction *action);
/** Whether the action may be activated now. */
yboolean y_action_get_enabled(YAction *action);
/** Activates the action with parameter (sunk when floating; NULL when the
 * action takes none). A disabled action does nothing; a parameter of
 * another type than the action's is refused with a critical report. */
void y_action_activate(YAction *action, YVariant *parameter);

/** The type of the YActionMap interface. */
YType y_action_map_get_type(void);
/** Declares YActionMap, Y_ACTION_MAP (p), Y_IS_ACTION_MAP (p) and
 * Y_ACTION_MAP_GET_IFACE (p). */
Y_DECLARE_INTERFACE(YActionMap, y_action_map, Y, ACTION_MAP, YObject);

/* What a set of actions keyed by name implements. */
struct _YActionMapInterface {
  YTypeInterface y_iface;
  YAction *(*lookup_action)(YActionMap *action_map, const char *action_name);
  void (*add_action)(YActionMap *action_map, YAction *action);
  void (*remove_action)(YActionMap *action_map, const char *action_name);
  /*< private >*/
  ypointer padding[4];
};

/** The map's action named action_name, or NULL (transfer none). */
YAction *y_action_map_lookup_action(YActionMap *action_map, const char *action_name);
/** Adds action (the map keeps a reference), replacing one of the same name. */
void y_action_map_add_action(YActionMap *action_map, YAction *action);
/** Removes the action named action_name, if there is one. */
void y_action_map_remove_action(YActionMap *action_map, const char *action_name);

/* An action whose "activate" signal does the work. Properties: "name"
 * (string, construct-only), "parameter-type" (the type string, or NULL;
 * construct-only) and "enabled" (boolean, TRUE by default). */
/** The type of YSimpleAction objects. */
YType y_simple_action_get_type(void);
/** Declares YSimpleAction, Y_SIMPLE_ACTION (p) and Y_IS_SIMPLE_ACTION (p). */
Y_DECLARE_FINAL_TYPE(YSimpleAction, y_simple_action, Y, SIMPLE_ACTION, YObject);

/** A new enabled action called name (a valid action name) taking a parameter
 * of parameter_type, or none for NULL (transfer full). */
YSimpleAction *y_simple_action_new(const char *name, const YVariantType *parameter_type);
/** Enables or disables the action ("notify::enabled" on a change). */
void y_simple_action_set_enabled(YSimpleAction *simple, yboolean enabled);

/* --- Applications --- */

typedef enum {
  Y_APPLICATION_FLAGS_NONE = 0,
  /* The application opens files: the words of its command line are files,
   * handed to "open" (in the first instance) instead of "activate". */
  Y_APPLICATION_FLAGS_HANDLES_OPEN = 1 << 0,
  /* Every instance runs on its own: no name is owned on the bus. */
  Y_APPLICATION_FLAGS_NON_UNIQUE = 1 << 1
} YApplicationFlags;

/* An application, derivable. Properties: "application-id" (string,
 * construct-only), "flags" (YApplicationFlags as an unsigned number,
 * construct-only), "inactivity-timeout" (milliseconds, unsigned) and
 * "is-registered" (boolean, read-only). */
/** The type of YApplication objects, which subclasses derive from. */
YType y_application_get_type(void);
/** Declares YApplication, Y_APPLICATION (p), Y_IS_APPLICATION (p),
 * Y_APPLICATION_CLASS (k) and Y_APPLICATION_GET_CLASS (p). */
Y_DECLARE_DERIVABLE_TYPE(YApplication, y_application, Y, APPLICATION, YObject);

/* A subclass may override the class handlers of the signals. */
struct _YApplicationClass {
  YObjectClass parent_class;
  void (*startup)(YApplication *application);
  void (*activate)(YApplication *application);
  void (*open)(YApplication *application, char **uris, yint n_uris);
  void (*shutdown)(YApplication *application);
  /*< private >*/
  ypointer padding[8];
};

/** A new application with application_id (a valid bus name) and flags
 * (transfer full). */
YApplication *y_application_new(const char *application_id, YApplicationFlags flags);
/** The application's id (transfer none). */
const char *y_application_get_application_id(YApplication *application);
/** Registers on the session bus and runs the main loop until the
 * application quits or, holding nothing, has had no request for its
 * inactivity timeout; returns the exit status. A second instance hands its
 * request to the first and returns 0. argv may be NULL when argc is 0. */
int y_application_run(YApplication *application, int argc, char **argv);
/** Keeps the application running while nothing else does (one count). */
void y_application_hold(YApplication *application);
/** Drops one y_application_hold. */
void y_application_release(YApplication *application);
/** How long the application, holding nothing, waits for another request
 * before run returns; 0 (the default) for at once, or 10 seconds when the
 * bus started the application. */
void y_application_set_inactivity_timeout(YApplication *application, yuint inactivity_timeout_ms);
/** Makes run return soon, whatever is held. */
void y_application_quit(YApplication *application);
/** The session bus connection while registered, else NULL (transfer none). */
YDBusConnection *y_application_get_dbus_connection(YApplication *application);

Y_END_DECLS

#endif
