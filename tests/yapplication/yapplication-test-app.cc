// A D-Bus activatable application for the yapplication tests: it owns a bus
// name and answers every method call below "/" with an empty reply, after
// appending a line "INTERFACE.METHOD PATH ARGUMENTS" (the arguments in
// annotated variant text) to the log file. The action "fail" is answered
// with an error instead. Started with --address, it prints "ready" once
// the name is owned; it exits when the bus goes away.
//
//   yapplication-test-app --name NAME --log FILE [--address ADDRESS]
//
// Without --address it connects to the bus that started it, else to the
// session bus of its environment.
#include <fcntl.h>
#include <unistd.h>

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "yio/dbus-message.h"
#include "ylem/variant.h"

namespace {

std::string log_file;

void record(const std::string &line) {
  int fd = open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::string text = line + "\n";
  ssize_t written = write(fd, text.data(), text.size());
  (void)written;
  close(fd);
}

int on_call(sd_bus_message *m, void *, sd_bus_error *error) {
  uint8_t type = 0;
  if (sd_bus_message_get_type(m, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
  const char *interface = sd_bus_message_get_interface(m);
  const char *member = sd_bus_message_get_member(m);
  YError *read_error = nullptr;
  YVariant *body = y_dbus_message_read_body(m, &read_error);
  std::string args = body ? y_variant_print_string(body, true) : "<unreadable>";
  record(std::string(interface ? interface : "") + "." + (member ? member : "") + " " +
         sd_bus_message_get_path(m) + " " + args);
  bool fail = false;
  if (body && member && strcmp(member, "ActivateAction") == 0) {
    const char *name = nullptr;
    y_variant_get(body, "(&s@av@a{sv})", &name, nullptr, nullptr);
    fail = name && strcmp(name, "fail") == 0;
  }
  if (body) y_variant_unref(body);
  if (read_error) y_error_free(read_error);
  if (fail) return sd_bus_error_set(error, "org.example.Error.Failed", "the action failed");
  return sd_bus_reply_method_return(m, "");
}

}  // namespace

int main(int argc, char **argv) {
  std::string name, address;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--name")
      name = argv[i + 1];
    else if (opt == "--log")
      log_file = argv[i + 1];
    else if (opt == "--address")
      address = argv[i + 1];
  }
  if (name.empty() || log_file.empty()) {
    fprintf(stderr, "usage: %s --name NAME --log FILE [--address ADDRESS]\n", argv[0]);
    return 2;
  }
  bool started_by_bus = address.empty();
  if (started_by_bus) {
    const char *a = getenv("DBUS_STARTER_ADDRESS");
    if (!a) a = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!a) {
      fprintf(stderr, "no bus address\n");
      return 1;
    }
    address = a;
  }

  sd_bus *bus = nullptr;
  sd_event *event = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  if (r >= 0) r = sd_event_default(&event);
  if (r >= 0) r = sd_bus_attach_event(bus, event, 0);
  if (r >= 0) r = sd_bus_set_exit_on_disconnect(bus, 1);
  // The object exists before the name, so an activating call finds it.
  if (r >= 0) r = sd_bus_add_fallback(bus, nullptr, "/", on_call, nullptr);
  if (r >= 0) r = sd_bus_request_name(bus, name.c_str(), 0);
  if (r < 0) {
    fprintf(stderr, "yapplication-test-app: %s\n", strerror(-r));
    return 1;
  }
  // An app left behind by a failed test does not outlive it for long.
  sd_event_add_time_relative(event, nullptr, CLOCK_MONOTONIC, 120 * 1000000ULL, 0, nullptr,
                             nullptr);
  if (!started_by_bus) {
    printf("ready\n");
    fflush(stdout);
  }
  r = sd_event_loop(event);
  sd_bus_flush_close_unref(bus);
  sd_event_unref(event);
  return r < 0 ? 1 : 0;
}
