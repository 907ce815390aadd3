// A byte channel over a descriptor, and main-loop watches on it.
//
// Channels are raw and unbuffered: reads and writes go straight to the
// descriptor. The descriptor stays open when the channel goes away unless
// close-on-unref is set.
#pragma once

#include <cstddef>

#include "ylem/error.h"
#include "ylem/mainloop.h"

enum YIOStatus {
  Y_IO_STATUS_ERROR,
  Y_IO_STATUS_NORMAL,
  Y_IO_STATUS_EOF,
  Y_IO_STATUS_AGAIN,
};

enum YIOFlags : unsigned {
  Y_IO_FLAG_NONE = 0,
  Y_IO_FLAG_APPEND = 1 << 0,
  Y_IO_FLAG_NONBLOCK = 1 << 1,
  Y_IO_FLAG_IS_READABLE = 1 << 2,
  Y_IO_FLAG_IS_WRITABLE = 1 << 3,
};

struct YIOChannel;

YIOChannel *y_io_channel_unix_new(int fd);
YIOChannel *y_io_channel_ref(YIOChannel *channel);
void y_io_channel_unref(YIOChannel *channel);
void y_io_channel_set_close_on_unref(YIOChannel *channel, bool do_close);

// Only Y_IO_FLAG_APPEND and Y_IO_FLAG_NONBLOCK can be changed.
YIOStatus y_io_channel_set_flags(YIOChannel *channel, YIOFlags flags, YError **error);
YIOFlags y_io_channel_get_flags(YIOChannel *channel);
// Only raw bytes (a null encoding) are supported; anything else fails.
YIOStatus y_io_channel_set_encoding(YIOChannel *channel, const char *encoding, YError **error);
// Channels never buffer; asking for a buffer is refused with a critical.
void y_io_channel_set_buffered(YIOChannel *channel, bool buffered);

// Reads up to count bytes: NORMAL with the bytes, EOF at the end, AGAIN
// when a non-blocking descriptor has nothing (both with *bytes_read 0).
YIOStatus y_io_channel_read_chars(YIOChannel *channel, char *buffer, size_t count,
                                  size_t *bytes_read, YError **error);

typedef bool (*YIOFunc)(YIOChannel *channel, YIOCondition condition, ypointer data);

// The watch holds a reference on the channel until it is removed.
yuint y_io_add_watch_full(YIOChannel *channel, int priority, YIOCondition condition,
                          YIOFunc function, ypointer data, YDestroyNotify notify);
