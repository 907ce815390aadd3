// The forwarders of the sd-bus functions (and the sd-event ones beyond the
// main loop's) that the D-Bus client calls, under names of our own so that
// they never stand in for libsystemd's functions in a program that also
// links libsystemd: each has the systemd headers' signature of the function
// it forwards to. A new call needs its forwarder in sd-bus-loader.cc and its
// declaration here.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include "ylem/sd-loader.h"

extern "C" {
// decltype only asks for the function's type and does not use the function, so these declarations
// leave no reference to libsystemd's symbols for the linker to resolve.
decltype(sd_bus_add_filter) y__sd_bus_add_filter;
decltype(sd_bus_add_match) y__sd_bus_add_match;
decltype(sd_bus_add_match_async) y__sd_bus_add_match_async;
decltype(sd_bus_attach_event) y__sd_bus_attach_event;
decltype(sd_bus_call) y__sd_bus_call;
decltype(sd_bus_call_async) y__sd_bus_call_async;
decltype(sd_bus_call_method_asyncv) y__sd_bus_call_method_asyncv;
// Closes the connection without waiting for queued messages to be written; the flushing variant
// below writes them first, and plain unref only drops a reference.
decltype(sd_bus_close_unref) y__sd_bus_close_unref;
decltype(sd_bus_detach_event) y__sd_bus_detach_event;
decltype(sd_bus_error_free) y__sd_bus_error_free;
decltype(sd_bus_error_get_errno) y__sd_bus_error_get_errno;
decltype(sd_bus_error_is_set) y__sd_bus_error_is_set;
decltype(sd_bus_flush) y__sd_bus_flush;
decltype(sd_bus_flush_close_unref) y__sd_bus_flush_close_unref;
decltype(sd_bus_get_unique_name) y__sd_bus_get_unique_name;
decltype(sd_bus_is_open) y__sd_bus_is_open;
decltype(sd_bus_is_ready) y__sd_bus_is_ready;
// The size is in bytes, not elements: three int32 values are passed as 12.
decltype(sd_bus_message_append_array) y__sd_bus_message_append_array;
// For a string, p is the string itself, while read_basic wants the address of a const char *. For
// numbers both take the address of the number.
decltype(sd_bus_message_append_basic) y__sd_bus_message_append_basic;
decltype(sd_bus_message_close_container) y__sd_bus_message_close_container;
// Each container entered must be left with the exit call before reading goes on behind it, just as
// an opened one must be closed when writing.
decltype(sd_bus_message_enter_container) y__sd_bus_message_enter_container;
decltype(sd_bus_message_exit_container) y__sd_bus_message_exit_container;
decltype(sd_bus_message_get_error) y__sd_bus_message_get_error;
decltype(sd_bus_message_get_expect_reply) y__sd_bus_message_get_expect_reply;
decltype(sd_bus_message_get_interface) y__sd_bus_message_get_interface;
decltype(sd_bus_message_get_member) y__sd_bus_message_get_member;
decltype(sd_bus_message_get_path) y__sd_bus_message_get_path;
decltype(sd_bus_message_get_sender) y__sd_bus_message_get_sender;
decltype(sd_bus_message_get_signature) y__sd_bus_message_get_signature;
decltype(sd_bus_message_get_type) y__sd_bus_message_get_type;
decltype(sd_bus_message_is_method_error) y__sd_bus_message_is_method_error;
decltype(sd_bus_message_is_signal) y__sd_bus_message_is_signal;
decltype(sd_bus_message_new_method_call) y__sd_bus_message_new_method_call;
decltype(sd_bus_message_new_method_return) y__sd_bus_message_new_method_return;
decltype(sd_bus_message_new_signal) y__sd_bus_message_new_signal;
decltype(sd_bus_message_open_container) y__sd_bus_message_open_container;
decltype(sd_bus_message_peek_type) y__sd_bus_message_peek_type;
// The pointer handed out refers to the message's own memory, so it lasts no longer than the
// message.
decltype(sd_bus_message_read_array) y__sd_bus_message_read_array;
decltype(sd_bus_message_read_basic) y__sd_bus_message_read_basic;
decltype(sd_bus_message_readv) y__sd_bus_message_readv;
decltype(sd_bus_message_ref) y__sd_bus_message_ref;
decltype(sd_bus_message_set_auto_start) y__sd_bus_message_set_auto_start;
decltype(sd_bus_message_set_destination) y__sd_bus_message_set_destination;
decltype(sd_bus_message_unref) y__sd_bus_message_unref;
decltype(sd_bus_new) y__sd_bus_new;
// A positive result means that some work was done and more may be waiting, so callers repeat it
// until it gives zero before they wait.
decltype(sd_bus_process) y__sd_bus_process;
decltype(sd_bus_reply_method_error) y__sd_bus_reply_method_error;
decltype(sd_bus_send) y__sd_bus_send;
decltype(sd_bus_set_address) y__sd_bus_set_address;
decltype(sd_bus_set_bus_client) y__sd_bus_set_bus_client;
decltype(sd_bus_slot_set_destroy_callback) y__sd_bus_slot_set_destroy_callback;
// Releasing the slot of a pending call or a match also cancels it, so its callback no longer runs.
decltype(sd_bus_slot_unref) y__sd_bus_slot_unref;
decltype(sd_bus_start) y__sd_bus_start;
decltype(sd_bus_unref) y__sd_bus_unref;
decltype(sd_bus_wait) y__sd_bus_wait;
decltype(sd_event_add_post) y__sd_event_add_post;
// This one and the read function below are written out by hand in the source file, because a fixed
// argument list cannot pass on the unnamed arguments.
int y__sd_bus_call_method_async(sd_bus *bus, sd_bus_slot **slot, const char *destination,
                                const char *path, const char *interface, const char *member,
                                sd_bus_message_handler_t callback, void *userdata,
                                const char *types, ...);
int y__sd_bus_message_read(sd_bus_message *m, const char *types, ...);
}
