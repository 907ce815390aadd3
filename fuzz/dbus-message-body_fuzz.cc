// Message bodies as a peer can send them: the input spells a signature and
// the values of one message (every shape the wire allows, nested variants
// and containers included), which is read into a value and must come out
// with the signature of the message; the value is then written into a
// second message and read back unchanged.
//
// Input: a signature up to the first NUL, then the bytes the values are
// drawn from (fixed-size values take their bytes; a string, path or
// signature takes a length byte and that many bytes; an array takes a count
// byte; a variant takes a signature up to the next NUL).
#include <sys/socket.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "yio/dbus-message.h"
#include "ylem/error.h"
#include "ylem/variant.h"

namespace {

// Messages need a bus that has started; it never talks to anyone.
sd_bus *message_bus() {
  static sd_bus *bus = [] {
    int fds[2];
    sd_bus *b = nullptr;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) < 0 ||
        sd_bus_new(&b) < 0 || sd_bus_set_fd(b, fds[0], fds[0]) < 0 || sd_bus_start(b) < 0)
      abort();
    return b;
  }();
  return bus;
}

class Writer {
 public:
  Writer(sd_bus_message *m, const uint8_t *data, size_t size)
      : m_(m), p_(data), end_(data + size) {}

  // Appends one complete type from *sig (advanced past it); false when the
  // input cannot make it.
  bool append(const char **sig, int depth) {
    if (depth > 64) return false;
    char c = **sig;
    ++*sig;
    switch (c) {
      case 'y':
      case 'b':
      case 'n':
      case 'q':
      case 'i':
      case 'u':
      case 'x':
      case 't':
      case 'd':
      case 'h': {
        uint64_t v = 0;
        size_t n = c == 'y'                           ? 1
                   : c == 'n' || c == 'q'             ? 2
                   : c == 'x' || c == 't' || c == 'd' ? 8
                                                      : 4;
        if (!take(&v, n)) return false;
        if (c == 'b') v &= 1;
        if (c == 'h') return false;  // no descriptors to pass here
        return sd_bus_message_append_basic(m_, c, &v) >= 0;
      }
      case 's':
      case 'o':
      case 'g': {
        uint8_t len;
        if (!take(&len, 1) || static_cast<size_t>(end_ - p_) < len) return false;
        std::string text(reinterpret_cast<const char *>(p_), len);
        p_ += len;
        return sd_bus_message_append_basic(m_, c, text.c_str()) >= 0;
      }
      case 'v': {
        std::string inner = take_signature();
        const char *s = inner.c_str();
        if (inner.empty() || sd_bus_message_open_container(m_, 'v', s) < 0) return false;
        if (!append(&s, depth + 1) || *s) return false;
        return sd_bus_message_close_container(m_) >= 0;
      }
      case 'a': {
        const char *element = *sig;
        std::string contents = one_type(sig);
        uint8_t count;
        if (contents.empty() || !take(&count, 1)) return false;
        if (sd_bus_message_open_container(m_, 'a', contents.c_str()) < 0) return false;
        for (unsigned i = 0; i < count % 8u; ++i) {
          const char *s = element;
          if (!append(&s, depth + 1)) return false;
        }
        return sd_bus_message_close_container(m_) >= 0;
      }
      case '(':
      case '{': {
        const char *start = *sig - 1;
        --*sig;
        std::string whole = one_type(sig);
        // The wire has no empty struct; sd-bus would build one all the same.
        if (whole.size() < 3) return false;
        std::string members = whole.substr(1, whole.size() - 2);
        if (sd_bus_message_open_container(m_, c == '(' ? 'r' : 'e', members.c_str()) < 0)
          return false;
        const char *s = start + 1;
        while (*s != ')' && *s != '}')
          if (!append(&s, depth + 1)) return false;
        return sd_bus_message_close_container(m_) >= 0;
      }
      default: return false;
    }
  }

 private:
  bool take(void *out, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) return false;
    memcpy(out, p_, n);
    p_ += n;
    return true;
  }
  std::string take_signature() {
    const uint8_t *nul =
        static_cast<const uint8_t *>(memchr(p_, 0, static_cast<size_t>(end_ - p_)));
    if (!nul) return "";
    std::string s(reinterpret_cast<const char *>(p_), static_cast<size_t>(nul - p_));
    p_ = nul + 1;
    return s;
  }
  // The complete type at *sig (advanced past it), or "" when there is none.
  static std::string one_type(const char **sig) {
    const char *start = *sig;
    while (**sig == 'a') ++*sig;
    char c = **sig;
    if (!c || c == ')' || c == '}') return "";
    if (c == '(' || c == '{') {
      int open = 0;
      do {
        char d = **sig;
        if (!d) return "";
        if (d == '(' || d == '{') ++open;
        if (d == ')' || d == '}') --open;
        ++*sig;
      } while (open > 0);
    } else {
      ++*sig;
    }
    return std::string(start, static_cast<size_t>(*sig - start));
  }

  sd_bus_message *m_;
  const uint8_t *p_;
  const uint8_t *end_;
};

sd_bus_message *new_message() {
  sd_bus_message *m = nullptr;
  if (sd_bus_message_new_signal(message_bus(), &m, "/a", "a.b", "C") < 0) abort();
  return m;
}

// Seals m and reads its body; null when the body does not decode.
YVariant *read_back(sd_bus_message *m, uint64_t cookie) {
  if (sd_bus_message_seal(m, cookie, 0) < 0 || sd_bus_message_rewind(m, 1) < 0) return nullptr;
  YErrorHolder error;
  return y_dbus_message_read_body(m, error.out());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const uint8_t *nul = static_cast<const uint8_t *>(memchr(data, 0, size));
  if (!nul) return 0;
  std::string signature(reinterpret_cast<const char *>(data), static_cast<size_t>(nul - data));
  if (signature.size() > 255) return 0;

  sd_bus_message *m = new_message();
  Writer writer(m, nul + 1, size - static_cast<size_t>(nul + 1 - data));
  const char *sig = signature.c_str();
  bool built = true;
  while (*sig && built) built = writer.append(&sig, 0);
  if (!built) {
    sd_bus_message_unref(m);
    return 0;
  }
  YVariant *body = read_back(m, 1);
  std::string wire_type = std::string("(") + sd_bus_message_get_signature(m, 1) + ")";
  sd_bus_message_unref(m);
  if (!body) abort();  // a body sd-bus accepted must decode
  if (y_variant_get_type_string(body) != wire_type) abort();

  sd_bus_message *copy = new_message();
  YErrorHolder error;
  if (y_dbus_message_append_body(copy, body, error.out())) {
    YVariant *again = read_back(copy, 2);
    if (!again || !y_variant_equal(again, body)) abort();
    y_variant_unref(again);
  }
  sd_bus_message_unref(copy);
  y_variant_unref(body);
  return 0;
}
