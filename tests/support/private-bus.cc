// A private dbus-daemon for tests, with its own configuration, socket and
// service directory.
#include "private-bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace cli {

namespace {

// The configuration that the demo and the benchmarks use too.
std::string bus_config(const std::string &dir) {
  std::string text = read_file(std::string(YLEM_SOURCE_DIR) + "/tests/support/private-bus.conf");
  // Each pass replaces the first placeholder left, until none remains; 5 is the length of "@DIR@".
  for (size_t at; (at = text.find("@DIR@")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

}  // namespace

// The directories and the configuration are written before the fork because the daemon reads them
// as it starts. The constructor then blocks until the first line of the daemon's output, its
// address, has arrived.
PrivateBus::PrivateBus() {
  std::filesystem::create_directories(service_dir());
  std::filesystem::create_directories(dir_.file("runtime"));
  std::filesystem::create_directories(dir_.file("config"));
  std::string config = dir_.file("bus.conf");
  write_file(config, bus_config(dir_.path()));

  int out[2];
  if (pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], 1);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    // The daemon's own messages (activation, reloads) go to a log beside it.
    int log = open((dir_.path() + "/bus.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) dup2(log, 2);
    std::string config_arg = "--config-file=" + config;
    // --nofork keeps the daemon in the process that pid_ names, so the signals and waitpid reach
    // it. Descriptor 1 is the pipe set up above, which is why the address is printed there.
    execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--nopidfile",
           "--print-address=1", static_cast<char *>(nullptr));
    dprintf(2, "exec dbus-daemon: %s\n", strerror(errno));
    _exit(127);
  }
  // With this copy closed, a daemon that exits early gives end of file at once instead of a 10
  // second wait.
  close(out[1]);
  std::string text;
  // The address may arrive in pieces, so reading goes on until a newline; the time limit applies
  // to each wait, not to the total.
  while (text.find('\n') == std::string::npos) {
    struct pollfd p = {out[0], POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[512];
    ssize_t r = read(out[0], buf, sizeof buf);
    if (r <= 0) break;
    text.append(buf, static_cast<size_t>(r));
  }
  close(out[0]);
  size_t nl = text.find('\n');
  if (nl == std::string::npos) {
    // A constructor that throws gets no destructor call, so the daemon must be stopped here.
    stop();
    throw std::runtime_error("dbus-daemon did not print its address");
  }
  address_ = text.substr(0, nl);
}

PrivateBus::~PrivateBus() { stop(); }

// May be called repeatedly: pid_ becomes -1 after the reaping, so a test can stop the bus early
// and the destructor then does nothing.
void PrivateBus::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void PrivateBus::add_service(const std::string &name, const std::string &exec) {
  write_file(service_dir() + "/" + name + ".service",
             "[D-BUS Service]\nName=" + name + "\nExec=" + exec + "\n");
  // The daemon watches its service directory; a reload makes it certain.
  if (pid_ > 0) kill(pid_, SIGHUP);
}

// The nullopt entries remove starter variables that the child would otherwise inherit from the
// surrounding session.
std::map<std::string, std::optional<std::string>> PrivateBus::env() const {
  return {
      {"DBUS_SESSION_BUS_ADDRESS", address_},    {"DBUS_SYSTEM_BUS_ADDRESS", address_},
      {"DBUS_STARTER_ADDRESS", std::nullopt},    {"DBUS_STARTER_BUS_TYPE", std::nullopt},
      {"XDG_RUNTIME_DIR", dir_.file("runtime")}, {"XDG_CONFIG_HOME", dir_.file("config")},
  };
}

Options PrivateBus::options(Options base) const {
  // On a name present in both, the bus's entry replaces the one in base.
  for (const auto &[k, v] : env()) base.env[k] = v;
  return base;
}

}  // namespace cli
