// A private D-Bus message bus for tests: a dbus-daemon of its own with a
// temporary configuration, socket directory and service directory, so no
// test touches the machine's buses.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"

namespace cli {

class PrivateBus {
 public:
  // Starts the daemon and waits for its address; throws on failure.
  PrivateBus();
  ~PrivateBus();  // stops the daemon
  PrivateBus(const PrivateBus &) = delete;
  PrivateBus &operator=(const PrivateBus &) = delete;

  const std::string &address() const { return address_; }
  const std::string &dir() const { return dir_.path(); }
  std::string service_dir() const { return dir_.file("services"); }

  // Makes `name` activatable: the bus starts exec (a command line as the
  // daemon reads it: words separated by spaces) when someone asks for it.
  void add_service(const std::string &name, const std::string &exec);

  // Environment entries that make a child see this bus as both its session
  // and its system bus, with the runtime and configuration directories in
  // the bus's temporary directory.
  std::map<std::string, std::optional<std::string>> env() const;
  // The same merged into options.
  Options options(Options base = {}) const;

  // Stops the daemon now, as if the bus went away.
  void stop();
  bool running() const { return pid_ > 0; }

 private:
  TempDir dir_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace cli
