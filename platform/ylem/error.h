// Error records (see <ylem/yerror.h>) and the error domains of the core.
#pragma once

#include <ylem/yerror.h>

#include <memory>

#include "ylem/private-abi.h"

// Generic I/O failures; resources and files use these.
extern "C" YQuark y_io_error_quark() Y_PRIVATE_ABI(y__io_error_quark);
#define Y_IO_ERROR (y_io_error_quark())
enum YIOErrorEnum {
  Y_IO_ERROR_FAILED = 0,
  Y_IO_ERROR_NOT_FOUND = 1,
  Y_IO_ERROR_EXISTS = 2,
  Y_IO_ERROR_IS_DIRECTORY = 3,
  Y_IO_ERROR_NOT_DIRECTORY = 4,
  Y_IO_ERROR_INVALID_ARGUMENT = 13,
  Y_IO_ERROR_PERMISSION_DENIED = 14,
  Y_IO_ERROR_NOT_SUPPORTED = 15,
  Y_IO_ERROR_TIMED_OUT = 24,
  Y_IO_ERROR_INVALID_DATA = 35,
};

// Errors of file operations, with codes derived from errno.
extern "C" YQuark y_file_error_quark() Y_PRIVATE_ABI(y__file_error_quark);
#define Y_FILE_ERROR (y_file_error_quark())
enum YFileError {
  Y_FILE_ERROR_EXIST,
  Y_FILE_ERROR_ISDIR,
  Y_FILE_ERROR_ACCES,
  Y_FILE_ERROR_NAMETOOLONG,
  Y_FILE_ERROR_NOENT,
  Y_FILE_ERROR_NOTDIR,
  Y_FILE_ERROR_NXIO,
  Y_FILE_ERROR_NODEV,
  Y_FILE_ERROR_ROFS,
  Y_FILE_ERROR_TXTBSY,
  Y_FILE_ERROR_FAULT,
  Y_FILE_ERROR_LOOP,
  Y_FILE_ERROR_NOSPC,
  Y_FILE_ERROR_NOMEM,
  Y_FILE_ERROR_MFILE,
  Y_FILE_ERROR_NFILE,
  Y_FILE_ERROR_BADF,
  Y_FILE_ERROR_INVAL,
  Y_FILE_ERROR_PIPE,
  Y_FILE_ERROR_AGAIN,
  Y_FILE_ERROR_INTR,
  Y_FILE_ERROR_IO,
  Y_FILE_ERROR_PERM,
  Y_FILE_ERROR_NOSYS,
  Y_FILE_ERROR_FAILED
};
extern "C" YFileError y_file_error_from_errno(int err_no) Y_PRIVATE_ABI(y__file_error_from_errno);
// Sets a Y_FILE_ERROR for errno value err with the message format (one %s
// for name, one for the system's text of err), and leaves errno at err for
// callers that word the message themselves.
extern "C" void y_set_file_error(YError **error, int err, const char *format, const char *name)
    Y_PRIVATE_ABI(y__set_file_error);

// Owns a YError and hands out the YError ** the fallible calls take:
//   YErrorHolder error; if (!f(..., error.out())) report(error->message);
class YErrorHolder {
 public:
  YErrorHolder() = default;
  explicit YErrorHolder(YError *e) : error_(e) {}
  YErrorHolder(const YErrorHolder &) = delete;
  YErrorHolder &operator=(const YErrorHolder &) = delete;
  YErrorHolder(YErrorHolder &&o) noexcept : error_(o.error_) { o.error_ = nullptr; }
  YErrorHolder &operator=(YErrorHolder &&o) noexcept {
    if (this != &o) {
      reset();
      error_ = o.error_;
      o.error_ = nullptr;
    }
    return *this;
  }
  ~YErrorHolder() { reset(); }

  YError **out() {
    reset();
    return &error_;
  }
  YError *get() const { return error_; }
  YError *operator->() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  YError *release() {
    YError *e = error_;
    error_ = nullptr;
    return e;
  }
  void reset() {
    if (error_) y_error_free(error_);
    error_ = nullptr;
  }

 private:
  YError *error_ = nullptr;
};
