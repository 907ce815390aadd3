// A byte channel over a descriptor, and main-loop watches on it.
#include "ylem/iochannel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ylem/fd.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/refcount.h"

// Wraps a file descriptor in a reference-counted channel that can be read, have its flags changed
// or be watched from the main loop. Reads go straight to the descriptor and turn its results into
// a status, with the error filled in for system failures. A watch keeps the channel referenced
// through a small record that the loop hands to the callback and frees when the source goes away.
// Close-on-unref is consulted only when the channel is destroyed, so it can be changed until then.
struct YIOChannel : YRefCounted<YIOChannel> {
  ~YIOChannel() {
    if (!close_on_unref) fd.release();  // the caller's descriptor stays open
  }
  Fd fd;
  bool close_on_unref = false;
};

namespace {

// Takes the error number by value, so later calls in here cannot change it, and returns the status
// for callers to pass on.
YIOStatus fail(YError **error, int err_no) {
  y_set_error_literal(error, Y_FILE_ERROR, y_file_error_from_errno(err_no), strerror(err_no));
  return Y_IO_STATUS_ERROR;
}

struct Watch {
  YIOChannel *channel;
  YIOFunc function;
  ypointer data;
  YDestroyNotify notify;
};

bool on_ready(int, YIOCondition condition, ypointer data) {
  auto *watch = static_cast<Watch *>(data);
  // The callback's result goes back to the loop unchanged.
  return watch->function(watch->channel, condition, watch->data);
}

void free_watch(ypointer data) {
  auto *watch = static_cast<Watch *>(data);
  // The caller's notify runs before the reference is dropped, as the unref may destroy the
  // channel.
  if (watch->notify) watch->notify(watch->data);
  y_io_channel_unref(watch->channel);
  delete watch;
}

}  // namespace

YIOChannel *y_io_channel_unix_new(int fd) {
  auto *channel = new YIOChannel;
  channel->fd.reset(fd);
  return channel;
}

YIOChannel *y_io_channel_ref(YIOChannel *channel) {
  y_return_val_if_fail(channel != nullptr, nullptr);
  channel->retain();
  return channel;
}

void y_io_channel_unref(YIOChannel *channel) {
  y_return_if_fail(channel != nullptr);
  channel->release();
}

void y_io_channel_set_close_on_unref(YIOChannel *channel, bool do_close) {
  y_return_if_fail(channel != nullptr);
  channel->close_on_unref = do_close;
}

YIOStatus y_io_channel_set_flags(YIOChannel *channel, YIOFlags flags, YError **error) {
  y_return_val_if_fail(channel != nullptr, Y_IO_STATUS_ERROR);
  int current = fcntl(channel->fd.get(), F_GETFL);
  if (current < 0) return fail(error, errno);
  // Clears just the two changeable bits and keeps the rest: O_RDWR|O_NONBLOCK with a request for
  // append becomes O_RDWR|O_APPEND.
  int wanted = current & ~(O_APPEND | O_NONBLOCK);
  if (flags & Y_IO_FLAG_APPEND) wanted |= O_APPEND;
  if (flags & Y_IO_FLAG_NONBLOCK) wanted |= O_NONBLOCK;
  if (fcntl(channel->fd.get(), F_SETFL, wanted) < 0) return fail(error, errno);
  return Y_IO_STATUS_NORMAL;
}

YIOFlags y_io_channel_get_flags(YIOChannel *channel) {
  y_return_val_if_fail(channel != nullptr, Y_IO_FLAG_NONE);
  int current = fcntl(channel->fd.get(), F_GETFL);
  // A failed query gives the same result as no flags, and no error is reported.
  if (current < 0) return Y_IO_FLAG_NONE;
  unsigned flags = 0;
  if (current & O_APPEND) flags |= Y_IO_FLAG_APPEND;
  if (current & O_NONBLOCK) flags |= Y_IO_FLAG_NONBLOCK;
  // The access mode is a value, not a set of bits: O_RDONLY is 0 on Linux, so it has to be
  // compared after masking.
  int mode = current & O_ACCMODE;
  if (mode == O_RDONLY || mode == O_RDWR) flags |= Y_IO_FLAG_IS_READABLE;
  if (mode == O_WRONLY || mode == O_RDWR) flags |= Y_IO_FLAG_IS_WRITABLE;
  return static_cast<YIOFlags>(flags);
}

YIOStatus y_io_channel_set_encoding(YIOChannel *channel, const char *encoding, YError **error) {
  y_return_val_if_fail(channel != nullptr, Y_IO_STATUS_ERROR);
  if (encoding == nullptr) return Y_IO_STATUS_NORMAL;
  y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_NOT_SUPPORTED,
              _("Conversion to character set “%s” is not supported"), encoding);
  return Y_IO_STATUS_ERROR;
}

void y_io_channel_set_buffered(YIOChannel *channel, bool buffered) {
  y_return_if_fail(channel != nullptr);
  y_return_if_fail(!buffered);
}

YIOStatus y_io_channel_read_chars(YIOChannel *channel, char *buffer, size_t count,
                                  size_t *bytes_read, YError **error) {
  // Cleared before the checks, so each early return leaves a count of 0.
  if (bytes_read) *bytes_read = 0;
  y_return_val_if_fail(channel != nullptr, Y_IO_STATUS_ERROR);
  y_return_val_if_fail(buffer != nullptr || count == 0, Y_IO_STATUS_ERROR);
  // A zero-byte read would return 0 and be taken for the end of the file.
  if (count == 0) return Y_IO_STATUS_NORMAL;
  ssize_t n;
  do {
    // A read interrupted by a signal is repeated; a short read is returned as it is.
    n = read(channel->fd.get(), buffer, count);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN ? Y_IO_STATUS_AGAIN : fail(error, errno);
  if (n == 0) return Y_IO_STATUS_EOF;
  if (bytes_read) *bytes_read = static_cast<size_t>(n);
  return Y_IO_STATUS_NORMAL;
}

yuint y_io_add_watch_full(YIOChannel *channel, int priority, YIOCondition condition,
                          YIOFunc function, ypointer data, YDestroyNotify notify) {
  y_return_val_if_fail(channel != nullptr && channel->fd, 0);
  y_return_val_if_fail(function != nullptr, 0);
  auto *watch = new Watch{y_io_channel_ref(channel), function, data, notify};
  return y_unix_fd_add_full(priority, channel->fd.get(), condition, on_ready, watch, free_watch);
}
