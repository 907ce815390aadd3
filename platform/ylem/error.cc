// Error records and quarks, and the error domains of the core.
#include "ylem/error.h"
#include "ylem/oom.h"
#include "ylem/strfuncs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// A quark is an index into names, and ids maps the text back to it. The keys of ids are views of
// the same strings names points to, so a stored string must never be freed or changed.
struct QuarkTable {
  std::mutex lock;
  std::unordered_map<std::string_view, YQuark> ids;
  std::vector<const char *> names{nullptr};  // quark 0 is "no quark"
};

QuarkTable &quarks() {
  static QuarkTable *table = new QuarkTable;  // lives for the whole process
  return *table;
}

YQuark intern(const char *text, bool copy) {
  if (!text) return 0;
  QuarkTable &t = quarks();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.ids.find(text);
  if (it != t.ids.end()) return it->second;
  // Only the first registration of a text stores it. Without copy the caller's own pointer is
  // kept, so it must last as long as the process.
  const char *stored = copy ? strdup(text) : text;
  // names starts out holding the null entry, so the first text gets quark 1 and the next one 2.
  YQuark q = static_cast<YQuark>(t.names.size());
  t.names.push_back(stored);
  t.ids.emplace(stored, q);
  return q;
}

char *vformat(const char *format, va_list args) {
  char *out = nullptr;
  if (vasprintf(&out, format, args) < 0) y_out_of_memory(std::strlen(format));
  return out;
}

}  // namespace

YQuark y_quark_from_string(const char *text) { return intern(text, true); }
YQuark y_quark_from_static_string(const char *text) { return intern(text, false); }

const char *y_quark_to_string(YQuark quark) {
  QuarkTable &t = quarks();
  // intern may reallocate names at the same time, hence the lock. The string itself is never
  // freed, so it can be used after the lock is gone.
  std::lock_guard<std::mutex> guard(t.lock);
  return quark < t.names.size() ? t.names[quark] : nullptr;
}

YQuark y_io_error_quark() {
  // Looked up once and cached. The number depends on the order of registration, so compare against
  // this call and never against a number saved from another run.
  static YQuark q = y_quark_from_static_string("y-io-error-quark");
  return q;
}

YQuark y_file_error_quark() {
  static YQuark q = y_quark_from_static_string("y-file-error-quark");
  return q;
}

YFileError y_file_error_from_errno(int err_no) {
  switch (err_no) {
    case EEXIST: return Y_FILE_ERROR_EXIST;
    case EISDIR: return Y_FILE_ERROR_ISDIR;
    case EACCES: return Y_FILE_ERROR_ACCES;
    case ENAMETOOLONG: return Y_FILE_ERROR_NAMETOOLONG;
    case ENOENT: return Y_FILE_ERROR_NOENT;
    case ENOTDIR: return Y_FILE_ERROR_NOTDIR;
    case ENXIO: return Y_FILE_ERROR_NXIO;
    case ENODEV: return Y_FILE_ERROR_NODEV;
    case EROFS: return Y_FILE_ERROR_ROFS;
    case ETXTBSY: return Y_FILE_ERROR_TXTBSY;
    case EFAULT: return Y_FILE_ERROR_FAULT;
    case ELOOP: return Y_FILE_ERROR_LOOP;
    case ENOSPC: return Y_FILE_ERROR_NOSPC;
    case ENOMEM: return Y_FILE_ERROR_NOMEM;
    case EMFILE: return Y_FILE_ERROR_MFILE;
    case ENFILE: return Y_FILE_ERROR_NFILE;
    case EBADF: return Y_FILE_ERROR_BADF;
    case EINVAL: return Y_FILE_ERROR_INVAL;
    case EPIPE: return Y_FILE_ERROR_PIPE;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so a case of its own would not compile.
    case EAGAIN: return Y_FILE_ERROR_AGAIN;
    case EINTR: return Y_FILE_ERROR_INTR;
    case EIO: return Y_FILE_ERROR_IO;
    case EPERM: return Y_FILE_ERROR_PERM;
    case ENOSYS: return Y_FILE_ERROR_NOSYS;
    // An errno value without a case, such as EXDEV, ends up here.
    default: return Y_FILE_ERROR_FAILED;
  }
}

void y_set_file_error(YError **error, int err, const char *format, const char *name) {
  YCharPtr message(y_strdup_printf(format, name, y_strerror(err)));
  // The literal variant takes the finished text as it is, so a % in name is not read as a format a
  // second time.
  y_set_error_literal(error, Y_FILE_ERROR, y_file_error_from_errno(err), message.get());
  // Set last, since formatting and allocating may change errno, and set even when error is null.
  errno = err;
}

YError *y_error_new_literal(YQuark domain, yint code, const char *message) {
  auto *e = static_cast<YError *>(malloc(sizeof(YError)));
  if (!e) y_out_of_memory(sizeof(YError));
  e->domain = domain;
  e->code = code;
  // The message is a private copy from strdup, matching the free in y_error_free. A null message
  // is stored as an empty string.
  e->message = strdup(message ? message : "");
  return e;
}

YError *y_error_new_valist(YQuark domain, yint code, const char *format, va_list args) {
  auto *e = static_cast<YError *>(malloc(sizeof(YError)));
  if (!e) y_out_of_memory(sizeof(YError));
  e->domain = domain;
  e->code = code;
  e->message = vformat(format, args);
  return e;
}

YError *y_error_new(YQuark domain, yint code, const char *format, ...) {
  va_list args;
  va_start(args, format);
  YError *e = y_error_new_valist(domain, code, format, args);
  va_end(args);
  return e;
}

YError *y_error_copy(const YError *error) {
  return error ? y_error_new_literal(error->domain, error->code, error->message) : nullptr;
}

void y_error_free(YError *error) {
  if (!error) return;
  free(error->message);
  free(error);
}

yboolean y_error_matches(const YError *error, YQuark domain, yint code) {
  // Codes are distinct only within a domain: Y_FILE_ERROR_EXIST and Y_IO_ERROR_FAILED are both 0,
  // so both parts must match.
  return error && error->domain == domain && error->code == code;
}

static void warn_overwrite(const YError *old, const char *message) {
  fprintf(stderr,
          "YError set over the top of a previous YError or uninitialized memory.\n"
          "The overwriting error message was: %s\nThe previous one was: %s\n",
          message, old->message);
}

void y_set_error_literal(YError **err, YQuark domain, yint code, const char *message) {
  if (!err) return;
  // The first error wins and the new one is only printed. *err must therefore be initialized to
  // null before the first fallible call.
  if (*err) {
    warn_overwrite(*err, message);
    return;
  }
  *err = y_error_new_literal(domain, code, message);
}

void y_set_error(YError **err, YQuark domain, yint code, const char *format, ...) {
  if (!err) return;
  va_list args;
  va_start(args, format);
  // Formatted before *err is checked, because the warning prints the finished text.
  YError *e = y_error_new_valist(domain, code, format, args);
  va_end(args);
  if (*err) {
    warn_overwrite(*err, e->message);
    y_error_free(e);
    return;
  }
  *err = e;
}

// Takes ownership of src on every path: it is either stored in *dest or freed, so the caller must
// not use it afterwards.
void y_propagate_error(YError **dest, YError *src) {
  if (!src) return;
  if (!dest) {
    y_error_free(src);
    return;
  }
  if (*dest) {
    warn_overwrite(*dest, src->message);
    y_error_free(src);
    return;
  }
  *dest = src;
}

void y_clear_error(YError **err) {
  if (err && *err) {
    y_error_free(*err);
    *err = nullptr;
  }
}

void y_prefix_error(YError **err, const char *format, ...) {
  if (!err || !*err) return;
  va_list args;
  va_start(args, format);
  char *prefix = vformat(format, args);
  va_end(args);
  // joined is built while the old message still exists. Nothing is put between the parts: prefix
  // "a: " and message "b" give "a: b". Domain and code stay as they were.
  std::string joined = std::string(prefix) + (*err)->message;
  free(prefix);
  free((*err)->message);
  (*err)->message = strdup(joined.c_str());
}
