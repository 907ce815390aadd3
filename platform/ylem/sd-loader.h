// libsystemd is loaded on first use: a tool that runs no main loop and opens
// no bus connection never pays for mapping it and the libraries it pulls in.
// The main loop calls the sd-event functions through forwarders of our own,
// y__sd_event_* (declared below with the systemd headers' signatures), which
// look each function up once and call it; under names of our own they never
// stand in for libsystemd's functions in a program that also links
// libsystemd. A new sd_event_* call needs its forwarder in sd-loader.cc and
// its declaration here; the sd-bus forwarders are in platform/yio's
// sd-bus-loader.
#pragma once

#include <systemd/sd-event.h>

#include <cerrno>
#include <type_traits>

// The address of `name` in libsystemd, or null (after one warning naming the
// reason) when the library or the symbol is not there.
extern "C" void *y__sd_symbol(const char *name);

extern "C" {
decltype(sd_event_new) y__sd_event_new;
decltype(sd_event_default) y__sd_event_default;
decltype(sd_event_unref) y__sd_event_unref;
decltype(sd_event_get_state) y__sd_event_get_state;
decltype(sd_event_prepare) y__sd_event_prepare;
decltype(sd_event_wait) y__sd_event_wait;
decltype(sd_event_dispatch) y__sd_event_dispatch;
decltype(sd_event_add_io) y__sd_event_add_io;
decltype(sd_event_add_time_relative) y__sd_event_add_time_relative;
decltype(sd_event_add_signal) y__sd_event_add_signal;
decltype(sd_event_add_child) y__sd_event_add_child;
decltype(sd_event_source_unref) y__sd_event_source_unref;
decltype(sd_event_source_set_enabled) y__sd_event_source_set_enabled;
decltype(sd_event_source_set_time_relative) y__sd_event_source_set_time_relative;
}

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

// Defines the forwarder own_name to libsystemd's name.
#define Y_SD_FORWARD_AS(ret, own_name, name, params, args)                          \
  extern "C" ret own_name params {                                                  \
    static auto *const fn = reinterpret_cast<decltype(&name)>(y__sd_symbol(#name)); \
    if (!fn) return y_sd_unavailable<ret>();                                        \
    return fn args;                                                                 \
  }
#define Y_SD_FORWARD_OWN(ret, name, params, args) \
  Y_SD_FORWARD_AS(ret, y__##name, name, params, args)
