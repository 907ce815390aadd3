// ydbus monitor: follows the owner of a bus name and prints its signals
// until interrupted.
#include <signal.h>

#include <cstdio>
#include <string>

#include "yio/dbus-name-watch.h"
#include "ydbus-tool.h"
#include "ylem/error.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/mainloop.h"
#include "ylem/output.h"
#include "ylem/variant.h"

namespace {

// Filled by the option parser through monitor_entries and kept at file scope, since the callbacks
// are registered without user data.
char *opt_monitor_dest = nullptr;
char *opt_monitor_object_path = nullptr;

const YOptionEntry monitor_entries[] = {
    {"dest", 'd', 0, Y_OPTION_ARG_STRING, &opt_monitor_dest, N_("Destination name to monitor"),
     nullptr},
    {"object-path", 'o', 0, Y_OPTION_ARG_STRING, &opt_monitor_object_path,
     N_("Object path to monitor"), nullptr},
    Y_OPTION_ENTRY_NULL,
};

// Zero means no subscription. The id is set when an owner appears, or by handle_monitor itself on
// a direct connection, and goes back to zero whenever the subscription is dropped.
yuint monitor_filter_id = 0;
// Null until handle_monitor creates the loop, and again after teardown; monitor_output_ok can run
// before that, so it tests the pointer.
YMainLoop *monitor_loop = nullptr;
bool monitor_connection_lost = false;
bool monitor_output_lost = false;

// Each line is written (y_print flushes) as it happens; once one is lost the
// monitor stops, since nobody sees what follows.
bool monitor_output_ok() {
  if (monitor_output_lost) return false;
  if (!y_stdout_failed()) return true;
  monitor_output_lost = true;
  if (monitor_loop) y_main_loop_quit(monitor_loop);
  return false;
}

void monitor_signal_cb(YDBusConnection *, const char *, const char *object_path,
                       const char *interface_name, const char *signal_name, YVariant *parameters,
                       ypointer) {
  // Quitting the loop does not cut short a dispatch already under way, so a signal may still
  // arrive after output was lost; it is dropped unformatted.
  if (monitor_output_lost) return;
  std::string text = y_variant_print_string(parameters, true);
  y_print("%s: %s.%s %s\n", object_path, interface_name, signal_name, text.c_str());
  monitor_output_ok();
}

void monitor_on_name_appeared(YDBusConnection *connection, const char *name, const char *name_owner,
                              ypointer) {
  y_print("The name %s is owned by %s\n", name, name_owner);
  if (!monitor_output_ok()) return;
  // One subscription at most: the vanished callback has to clear the id before a next owner is
  // reported, or the old id would be overwritten and never unsubscribed.
  y_assert(monitor_filter_id == 0);
  // The sender filter is the current owner, not the name asked for, so each new owner needs a
  // subscription of its own.
  monitor_filter_id = y_dbus_connection_signal_subscribe(
      connection, name_owner, nullptr, nullptr, opt_monitor_object_path, nullptr,
      Y_DBUS_SIGNAL_FLAGS_NONE, monitor_signal_cb, nullptr, nullptr);
}

void monitor_on_name_vanished(YDBusConnection *connection, const char *name, ypointer) {
  y_print("The name %s does not have an owner\n", name);
  monitor_output_ok();
  // The id is still zero when no owner was seen before, or when the appeared callback stopped
  // early on lost output.
  if (monitor_filter_id != 0) {
    y_dbus_connection_signal_unsubscribe(connection, monitor_filter_id);
    monitor_filter_id = 0;
  }
}

void monitor_on_closed(YDBusConnection *, yboolean, ypointer) {
  monitor_connection_lost = true;
  y_printerr(_("Error: %s\n"), _("The connection is closed"));
  y_main_loop_quit(monitor_loop);
}

bool monitor_on_interrupt(ypointer) {
  y_main_loop_quit(monitor_loop);
  // True keeps the source installed, so the later y_source_remove in handle_monitor still has a
  // source to remove.
  return true;
}

}  // namespace

bool handle_monitor(int *argc, char **argv[], bool request_completion, const char *,
                    const char *completion_prev) {
  CompletionRequests requests;
  CommandSpec spec{"monitor", N_("Monitor a remote object."), monitor_entries, true, true, false};
  YDBusConnectionPtr connection(
      command_preamble(spec, argc, argv, request_completion, completion_prev, &requests));
  YDBusConnection *c = connection.get();
  if (!c) return false;
  // In a completion run the steps can offer candidates, then request_completion ends the command
  // here, before anything is monitored.
  if (!destination_step(c, opt_monitor_dest, request_completion, completion_prev, requests) ||
      !object_path_step(c, opt_monitor_dest, opt_monitor_object_path, false, request_completion,
                        completion_prev, requests) ||
      request_completion)
    return false;

  // Without a bus (a direct connection) there is no owner to follow: the
  // signals of the peer itself are printed.
  bool on_bus = y_dbus_connection_get_unique_name(c) != nullptr;
  const char *owner_text = opt_monitor_dest ? opt_monitor_dest : "the peer";
  if (opt_monitor_object_path)
    y_print("Monitoring signals on object %s owned by %s\n", opt_monitor_object_path, owner_text);
  else
    y_print("Monitoring signals from all objects owned by %s\n", owner_text);
  if (!monitor_output_ok()) return false;

  // The loop comes before the handlers below, because their callbacks quit it through monitor_loop
  // without a null test.
  monitor_loop = y_main_loop_new(nullptr, false);
  yuint int_source = y_unix_signal_add(SIGINT, monitor_on_interrupt, nullptr);
  yuint term_source = y_unix_signal_add(SIGTERM, monitor_on_interrupt, nullptr);
  unsigned long closed_handler =
      y_signal_connect(c, "closed", Y_CALLBACK(monitor_on_closed), nullptr);
  yuint watch = 0;
  if (on_bus)
    watch = y_bus_watch_name_on_connection(c, opt_monitor_dest, Y_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                           monitor_on_name_appeared, monitor_on_name_vanished,
                                           nullptr, nullptr);
  else
    monitor_filter_id = y_dbus_connection_signal_subscribe(
        c, nullptr, nullptr, nullptr, opt_monitor_object_path, nullptr, Y_DBUS_SIGNAL_FLAGS_NONE,
        monitor_signal_cb, nullptr, nullptr);

  y_main_loop_run(monitor_loop);

  // Every registration is undone before the loop is released, as the callbacks use it; watch stays
  // zero on a direct connection.
  if (watch) y_bus_unwatch_name(watch);
  if (monitor_filter_id) y_dbus_connection_signal_unsubscribe(c, monitor_filter_id);
  monitor_filter_id = 0;
  y_signal_handler_disconnect(c, closed_handler);
  y_source_remove(int_source);
  y_source_remove(term_source);
  y_main_loop_unref(monitor_loop);
  monitor_loop = nullptr;
  // SIGINT or SIGTERM sets neither flag, so an interrupted run counts as success.
  return !monitor_connection_lost && !monitor_output_lost;
}
