// The sd-bus functions the D-Bus client calls, and the sd-event ones it
// calls beyond the main loop's, loaded with libsystemd on first use (see
// ylem/sd-loader.h) and called under names of our own, y__sd_*. The
// variadic ones go through their va_list forms.
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstdarg>

#include "yio/sd-bus-loader.h"

// Parameter lists are macro arguments, which clang-format would lay out as
// expressions.
// clang-format off
Y_SD_FORWARD_OWN(int, sd_event_add_post,
             (sd_event *e, sd_event_source **s, sd_event_handler_t callback, void *userdata),
             (e, s, callback, userdata))

Y_SD_FORWARD_OWN(int, sd_bus_new, (sd_bus **ret), (ret))
Y_SD_FORWARD_OWN(int, sd_bus_set_address, (sd_bus *bus, const char *address), (bus, address))
Y_SD_FORWARD_OWN(int, sd_bus_set_bus_client, (sd_bus *bus, int b), (bus, b))
Y_SD_FORWARD_OWN(int, sd_bus_start, (sd_bus *bus), (bus))
Y_SD_FORWARD_OWN(int, sd_bus_is_open, (sd_bus *bus), (bus))
Y_SD_FORWARD_OWN(int, sd_bus_is_ready, (sd_bus *bus), (bus))
Y_SD_FORWARD_OWN(int, sd_bus_get_unique_name, (sd_bus *bus, const char **unique), (bus, unique))
Y_SD_FORWARD_OWN(int, sd_bus_attach_event, (sd_bus *bus, sd_event *e, int priority),
             (bus, e, priority))
Y_SD_FORWARD_OWN(int, sd_bus_detach_event, (sd_bus *bus), (bus))
Y_SD_FORWARD_OWN(int, sd_bus_process, (sd_bus *bus, sd_bus_message **r), (bus, r))
Y_SD_FORWARD_OWN(int, sd_bus_wait, (sd_bus *bus, uint64_t timeout_usec), (bus, timeout_usec))
Y_SD_FORWARD_OWN(int, sd_bus_flush, (sd_bus *bus), (bus))
Y_SD_FORWARD_OWN(sd_bus *, sd_bus_unref, (sd_bus *bus), (bus))
Y_SD_FORWARD_OWN(sd_bus *, sd_bus_close_unref, (sd_bus *bus), (bus))
Y_SD_FORWARD_OWN(sd_bus *, sd_bus_flush_close_unref, (sd_bus *bus), (bus))
Y_SD_FORWARD_OWN(int, sd_bus_send, (sd_bus *bus, sd_bus_message *m, uint64_t *cookie),
             (bus, m, cookie))
Y_SD_FORWARD_OWN(int, sd_bus_call,
             (sd_bus *bus, sd_bus_message *m, uint64_t usec, sd_bus_error *ret_error,
              sd_bus_message **reply),
             (bus, m, usec, ret_error, reply))
Y_SD_FORWARD_OWN(int, sd_bus_call_async,
             (sd_bus *bus, sd_bus_slot **slot, sd_bus_message *m,
              sd_bus_message_handler_t callback, void *userdata, uint64_t usec),
             (bus, slot, m, callback, userdata, usec))
Y_SD_FORWARD_OWN(int, sd_bus_call_method_asyncv,
             (sd_bus *bus, sd_bus_slot **slot, const char *destination, const char *path,
              const char *interface, const char *member, sd_bus_message_handler_t callback,
              void *userdata, const char *types, va_list ap),
             (bus, slot, destination, path, interface, member, callback, userdata, types, ap))
Y_SD_FORWARD_OWN(int, sd_bus_add_filter,
             (sd_bus *bus, sd_bus_slot **slot, sd_bus_message_handler_t callback, void *userdata),
             (bus, slot, callback, userdata))
Y_SD_FORWARD_OWN(int, sd_bus_add_match,
             (sd_bus *bus, sd_bus_slot **slot, const char *match,
              sd_bus_message_handler_t callback, void *userdata),
             (bus, slot, match, callback, userdata))
Y_SD_FORWARD_OWN(int, sd_bus_add_match_async,
             (sd_bus *bus, sd_bus_slot **slot, const char *match,
              sd_bus_message_handler_t callback, sd_bus_message_handler_t install_callback,
              void *userdata),
             (bus, slot, match, callback, install_callback, userdata))
Y_SD_FORWARD_OWN(sd_bus_slot *, sd_bus_slot_unref, (sd_bus_slot *slot), (slot))
Y_SD_FORWARD_OWN(int, sd_bus_slot_set_destroy_callback,
             (sd_bus_slot *s, sd_bus_destroy_t callback), (s, callback))

Y_SD_FORWARD_OWN(int, sd_bus_message_new_method_call,
             (sd_bus *bus, sd_bus_message **m, const char *destination, const char *path,
              const char *interface, const char *member),
             (bus, m, destination, path, interface, member))
Y_SD_FORWARD_OWN(int, sd_bus_message_new_signal,
             (sd_bus *bus, sd_bus_message **m, const char *path, const char *interface,
              const char *member),
             (bus, m, path, interface, member))
Y_SD_FORWARD_OWN(int, sd_bus_message_new_method_return, (sd_bus_message *call, sd_bus_message **m),
             (call, m))
Y_SD_FORWARD_OWN(int, sd_bus_reply_method_error, (sd_bus_message *call, const sd_bus_error *e),
             (call, e))
Y_SD_FORWARD_OWN(sd_bus_message *, sd_bus_message_ref, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(sd_bus_message *, sd_bus_message_unref, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(int, sd_bus_message_get_type, (sd_bus_message *m, uint8_t *type), (m, type))
Y_SD_FORWARD_OWN(const char *, sd_bus_message_get_signature, (sd_bus_message *m, int complete),
             (m, complete))
Y_SD_FORWARD_OWN(int, sd_bus_message_get_expect_reply, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(const sd_bus_error *, sd_bus_message_get_error, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(int, sd_bus_message_set_destination, (sd_bus_message *m, const char *destination),
             (m, destination))
Y_SD_FORWARD_OWN(int, sd_bus_message_set_auto_start, (sd_bus_message *m, int b), (m, b))
Y_SD_FORWARD_OWN(const char *, sd_bus_message_get_interface, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(const char *, sd_bus_message_get_member, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(const char *, sd_bus_message_get_path, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(const char *, sd_bus_message_get_sender, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(int, sd_bus_message_is_method_error, (sd_bus_message *m, const char *name),
             (m, name))
Y_SD_FORWARD_OWN(int, sd_bus_message_is_signal,
             (sd_bus_message *m, const char *interface, const char *member),
             (m, interface, member))
Y_SD_FORWARD_OWN(int, sd_bus_message_append_basic, (sd_bus_message *m, char type, const void *p),
             (m, type, p))
Y_SD_FORWARD_OWN(int, sd_bus_message_append_array,
             (sd_bus_message *m, char type, const void *ptr, size_t size), (m, type, ptr, size))
Y_SD_FORWARD_OWN(int, sd_bus_message_open_container,
             (sd_bus_message *m, char type, const char *contents), (m, type, contents))
Y_SD_FORWARD_OWN(int, sd_bus_message_close_container, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(int, sd_bus_message_enter_container,
             (sd_bus_message *m, char type, const char *contents), (m, type, contents))
Y_SD_FORWARD_OWN(int, sd_bus_message_exit_container, (sd_bus_message *m), (m))
Y_SD_FORWARD_OWN(int, sd_bus_message_peek_type,
             (sd_bus_message *m, char *type, const char **contents), (m, type, contents))
Y_SD_FORWARD_OWN(int, sd_bus_message_readv, (sd_bus_message *m, const char *types, va_list ap),
             (m, types, ap))
Y_SD_FORWARD_OWN(int, sd_bus_message_read_basic, (sd_bus_message *m, char type, void *p),
             (m, type, p))
Y_SD_FORWARD_OWN(int, sd_bus_message_read_array,
             (sd_bus_message *m, char type, const void **ptr, size_t *size),
             (m, type, ptr, size))

Y_SD_FORWARD_OWN(int, sd_bus_error_is_set, (const sd_bus_error *e), (e))
Y_SD_FORWARD_OWN(void, sd_bus_error_free, (sd_bus_error *e), (e))
Y_SD_FORWARD_OWN(int, sd_bus_error_get_errno, (const sd_bus_error *e), (e))
// clang-format on

extern "C" int y__sd_bus_call_method_async(sd_bus *bus, sd_bus_slot **slot, const char *destination,
                                           const char *path, const char *interface,
                                           const char *member, sd_bus_message_handler_t callback,
                                           void *userdata, const char *types, ...) {
  // The list has no usable value until va_start fills it, and va_start must be matched by a va_end
  // in this same function. There is one way through the body, so the pair holds; an early return
  // added in between would have to end the list first.
  va_list ap;
  // The second argument has to be the last named parameter, since the unnamed ones are found from
  // there. If a parameter is ever added after types, this line must name that one instead.
  va_start(ap, types);
  // A function cannot hand its own "..." on to another call, so the arguments travel as a va_list
  // to the form that takes one. types alone says how many are taken and of what width: "su" takes
  // a const char * and then a uint32_t, and "as" takes an int count first, as in "as", 2, "one",
  // "two". A literal 5 for "t" must be written as a uint64_t, because nothing converts an unnamed
  // argument to the type the signature expects.
  int r = y__sd_bus_call_method_asyncv(bus, slot, destination, path, interface, member, callback,
                                       userdata, types, ap);
  // The callee has taken arguments from ap, which leaves its value unspecified here. It may only
  // be ended, not read again; a second pass over the same arguments would need a va_copy made
  // before the call.
  va_end(ap);
  // The result is only that of queuing the call: negative is an errno-style code, and then no
  // reply will reach callback. The reply or its error arrives later, while the bus is processed,
  // so userdata has to outlive this function, up to the callback or the release of the slot. The
  // unnamed arguments need not, as they are written into the message before the call returns.
  return r;
}

// Takes values from the message at its current read position and moves that position on, so
// successive calls must follow the order of the message's signature. Here the unnamed arguments
// are addresses to store into, where those of the method call above are values: for "su" the
// caller passes a const char ** and a uint32_t *. A string stored this way points into the
// message, so it must be copied if it is needed after the message is released.
extern "C" int y__sd_bus_message_read(sd_bus_message *m, const char *types, ...) {
  va_list ap;
  // The named parameter before the dots is types here too, though this function has far fewer
  // parameters. Starting from m would be undefined.
  va_start(ap, types);
  // The va_list form checks the message against types as it goes. With a message of signature
  // "su", reading "s" and then "u" in two calls gives the same values as one call with "su", and
  // asking for "u" first fails without a value for it.
  int r = y__sd_bus_message_readv(m, types, ap);
  va_end(ap);
  // Callers have to tell three outcomes apart: negative is an error, zero means there was nothing
  // left to read, as at the end of an array, and positive means the values were stored. A loop
  // over array elements therefore runs while the result is above zero and checks for a negative
  // one afterwards.
  return r;
}
