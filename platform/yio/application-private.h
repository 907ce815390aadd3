// What the two halves of YApplication share: the object (application.cc:
// properties, signals, actions, use count) and its life on the bus
// (application-run.cc: registration, requests, forwarding, the loop).
#pragma once

#include <yio/yapplication.h>

#include <map>
#include <string>
#include <vector>

struct ApplicationState {
  std::string id;
  YApplicationFlags flags = Y_APPLICATION_FLAGS_NONE;
  yuint inactivity_timeout = 0;
  bool is_service = false;  // started by the bus to answer a request
  bool registered = false;
  bool started = false;  // "startup" has run
  bool quit_requested = false;
  int use_count = 0;
  int requests_running = 0;
  std::map<std::string, YAction *> actions;  // one reference each
  YDBusConnection *bus = nullptr;
  yuint registration = 0;
  yuint owner = 0;
  YMainLoop *loop = nullptr;
  yuint inactivity_source = 0;
  // Requests that came before registration was complete, answered after it.
  struct PendingCall {
    std::string method;
    YVariant *parameters;
    YDBusMethodInvocation *invocation;
  };
  std::vector<PendingCall> pending_calls;
};

ApplicationState &application_state(YApplication *application);

// Emissions of the application's signals.
void application_emit_startup(YApplication *application);
void application_emit_activate(YApplication *application);
void application_emit_open(YApplication *application, const std::vector<std::string> &uris);
void application_emit_shutdown(YApplication *application);
void application_notify_registered(YApplication *application);

// Starts the inactivity countdown when nothing holds the application and
// no request runs; stops it otherwise.
void application_update_inactivity(YApplication *application);

// "/" then the id with "." as "/" and "-" as "_".
std::string application_path_for_id(const std::string &id);
