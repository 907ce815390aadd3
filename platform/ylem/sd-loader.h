// libsystemd is loaded on first use: a tool that runs no main loop and opens
// no bus connection never pays for mapping it and the libraries it pulls in.
// The platform calls sd_event_* and sd_bus_* as declared by the systemd
// headers; the definitions here and in platform/yio/sd-bus-loader.cc look each
// function up once and forward to it. A new sd_* call needs its forwarder
// line there, else the link fails on the missing symbol.
#pragma once

#include <cerrno>
#include <type_traits>

// The address of `name` in libsystemd, or null (after one warning naming the
// reason) when the library or the symbol is not there.
void *y_sd_symbol(const char *name);

// What a forwarder returns when its function cannot be had: the sd_* error
// convention for numbers, null for pointers.
template <typename R>
R y_sd_unavailable() {
  if constexpr (std::is_void_v<R>)
    return;
  else if constexpr (std::is_pointer_v<R>)
    return nullptr;
  else
    return static_cast<R>(-ENOSYS);
}

#define Y_SD_FORWARD(ret, name, params, args)                                      \
  extern "C" ret name params {                                                     \
    static auto *const fn = reinterpret_cast<decltype(&name)>(y_sd_symbol(#name)); \
    if (!fn) return y_sd_unavailable<ret>();                                       \
    return fn args;                                                                \
  }
