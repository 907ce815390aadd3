// The libsystemd loader and the forwarders of the sd-event functions the
// main loop calls.
#include "ylem/sd-loader.h"

#include <dlfcn.h>
#include <systemd/sd-event.h>

#include <mutex>

#include "ylem/log.h"

namespace {

// The name carries the ABI version, so the runtime library is enough and the unversioned
// development link is not needed.
constexpr const char kLibrary[] = "libsystemd.so.0";

void *library() {
  static void *handle = nullptr;
  static std::once_flag once;
  // One attempt for the whole process, also when several threads arrive together. A failure is
  // kept as well: later calls get the null handle with no new attempt and no second warning.
  std::call_once(once, [] {
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a later call, and
    // RTLD_LOCAL keeps the library's names out of global lookup. The handle is not closed, so the
    // addresses the forwarders store stay valid.
    handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) y_warning("Cannot load %s: %s", kLibrary, dlerror());
  });
  return handle;
}

}  // namespace

void *y__sd_symbol(const char *name) {
  void *handle = library();
  // Silent, because library() has already warned.
  if (!handle) return nullptr;
  void *symbol = dlsym(handle, name);
  // A forwarder keeps the result in a static variable, null included, so it warns once and from
  // then on returns its unavailable value.
  if (!symbol) y_warning("%s has no function %s", kLibrary, name);
  return symbol;
}

// Parameter lists are macro arguments, which clang-format would lay out as
// expressions.
// clang-format off
Y_SD_FORWARD_OWN(int, sd_event_new, (sd_event **e), (e))
Y_SD_FORWARD_OWN(int, sd_event_default, (sd_event **e), (e))
Y_SD_FORWARD_OWN(sd_event *, sd_event_unref, (sd_event *e), (e))
Y_SD_FORWARD_OWN(int, sd_event_get_state, (sd_event *e), (e))
Y_SD_FORWARD_OWN(int, sd_event_prepare, (sd_event *e), (e))
Y_SD_FORWARD_OWN(int, sd_event_wait, (sd_event *e, uint64_t usec), (e, usec))
Y_SD_FORWARD_OWN(int, sd_event_dispatch, (sd_event *e), (e))
Y_SD_FORWARD_OWN(int, sd_event_add_io,
             (sd_event *e, sd_event_source **s, int fd, uint32_t events,
              sd_event_io_handler_t callback, void *userdata),
             (e, s, fd, events, callback, userdata))
Y_SD_FORWARD_OWN(int, sd_event_add_time_relative,
             (sd_event *e, sd_event_source **s, clockid_t clock, uint64_t usec, uint64_t accuracy,
              sd_event_time_handler_t callback, void *userdata),
             (e, s, clock, usec, accuracy, callback, userdata))
Y_SD_FORWARD_OWN(int, sd_event_add_signal,
             (sd_event *e, sd_event_source **s, int sig, sd_event_signal_handler_t callback,
              void *userdata),
             (e, s, sig, callback, userdata))
Y_SD_FORWARD_OWN(int, sd_event_add_child,
             (sd_event *e, sd_event_source **s, pid_t pid, int options,
              sd_event_child_handler_t callback, void *userdata),
             (e, s, pid, options, callback, userdata))
Y_SD_FORWARD_OWN(sd_event_source *, sd_event_source_unref, (sd_event_source *s), (s))
Y_SD_FORWARD_OWN(int, sd_event_source_set_enabled, (sd_event_source *s, int enabled), (s, enabled))
Y_SD_FORWARD_OWN(int, sd_event_source_set_time_relative, (sd_event_source *s, uint64_t usec),
             (s, usec))
// clang-format on
