// Message bodies between variants and sd-bus messages, checked against their
// signatures; nothing from the wire is trusted.
#include "yio/dbus-message.h"

#include <systemd/sd-bus.h>

#include "yio/sd-bus-loader.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "yio/dbus-connection-private.h"
#include "ylem/error.h"

namespace {

// Writes a tuple of variants into an sd-bus message and builds a tuple back from a received body.
// Going out, y_dbus_message_append_body() checks types and nesting first, then append_children()
// and append_value() call each other down the containers. Coming in, read_members() peeks at each
// type and read_value() builds the variant, again by mutual recursion. sd-bus keeps the position
// in the message, so containers must be opened and closed, or entered and left, in matching pairs.
bool is_fixed_code(char c) { return strchr("ybnqiuxtd", c) != nullptr && c != '\0'; }

// Every fixed code but 'h' (which never goes through here) is a basic type.
size_t fixed_size(char c) { return y_variant_basic_size(c); }

// Why a type cannot go on the wire, or empty when it can.
std::string wire_problem(std::string_view type) {
  if (type.find('m') != std::string_view::npos) return "it holds a maybe type";
  if (type.find("()") != std::string_view::npos) return "it holds the empty tuple";
  return {};
}

// How deep a value sits on the wire: D-Bus allows 32 arrays and 32
// structures (dictionary entries count as structures) inside one another,
// and 64 containers in all, variants included. The bus drops or disconnects
// on a message past them, so such a value is refused before it is sent.
struct Depth {
  int arrays = 0, structs = 0, total = 0;
  bool exceeded() const { return arrays > 32 || structs > 32 || total > 64; }
  // Works on a copy, so siblings all start from their parent's depth. Going down a{sv} to the
  // variant's content counts the array, the entry and the variant: arrays 1, structs 1, total 3. A
  // code that is no container leaves the counts alone.
  Depth inside(char container) const {
    Depth d = *this;
    if (container == 'a') d.arrays++;
    if (container == '(' || container == '{') d.structs++;
    if (container == 'a' || container == '(' || container == '{' || container == 'v') d.total++;
    return d;
  }
};

// Whether the complete type at sig[pos] (moved past it) stays within the
// limits at depth d; what a variant holds is checked on the value.
bool type_within(std::string_view sig, size_t &pos, Depth d) {
  if (pos >= sig.size()) return true;
  char c = sig[pos++];
  d = d.inside(c);
  if (d.exceeded()) return false;
  if (c == 'a') return type_within(sig, pos, d);
  if (c != '(' && c != '{') return true;
  // Each pass consumes one complete member: in (s(ii)) the loop sees s, then (ii) as a whole, and
  // the increment below steps over the closing bracket. A refusal leaves pos in the middle of the
  // type, which does not matter because the callers stop too.
  while (pos < sig.size() && sig[pos] != ')' && sig[pos] != '}')
    if (!type_within(sig, pos, d)) return false;
  pos++;
  return true;
}

// The type string settles the depth of everything except what variants hold, so children are
// visited only when it contains a v. Forty nested variants have just the type v, and each must be
// unwrapped to be counted. type_within() refuses the level that passes the limit before its
// content is fetched, which also bounds this recursion.
bool value_within(YVariant *value, Depth d) {
  std::string_view type = y_variant_get_type_string(value);
  size_t pos = 0;
  if (!type_within(type, pos, d)) return false;
  if (type.find('v') == std::string_view::npos) return true;
  Depth inner = d.inside(type[0]);
  if (type[0] == 'v')
    return value_within(YVariantPtr::adopt(y_variant_get_variant(value)).get(), inner);
  ysize n = y_variant_n_children(value);
  for (ysize i = 0; i < n; i++)
    if (!value_within(YVariantPtr::adopt(y_variant_get_child_value(value, i)).get(), inner))
      return false;
  return true;
}

// sd-bus reports errors as negative errno values, hence the sign change. The result is false so
// that a caller can report and return in one statement.
bool fail_errno(YError **error, int r, const char *what) {
  y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_ARGUMENT, "Cannot %s the message: %s", what,
              strerror(-r));
  return false;
}

bool append_value(sd_bus_message *m, YVariant *value, YError **error);

// Opens no container itself: append_value() does so around the call, while the message body needs
// none.
bool append_children(sd_bus_message *m, YVariant *container, YError **error) {
  ysize n = y_variant_n_children(container);
  for (ysize i = 0; i < n; ++i) {
    YVariantPtr child = YVariantPtr::adopt(y_variant_get_child_value(container, i));
    if (!append_value(m, child.get(), error)) return false;
  }
  return true;
}

// Results from sd-bus collect in r and become an error after the switch. A nested call that fails
// has already set the error, so its false goes straight up. Containers may then still be open, so
// the message is of no use after a failure.
bool append_value(sd_bus_message *m, YVariant *value, YError **error) {
  const char *type = y_variant_get_type_string(value);
  char c = type[0];
  int r = 0;
  switch (c) {
    case 'b': {
      // sd-bus reads a boolean through an int pointer, so the value is widened first.
      int v = y_variant_get_boolean(value) ? 1 : 0;
      r = y__sd_bus_message_append_basic(m, 'b', &v);
      break;
    }
    case 'y': {
      uint8_t v = y_variant_get_byte(value);
      r = y__sd_bus_message_append_basic(m, c, &v);
      break;
    }
    case 'n': {
      int16_t v = y_variant_get_int16(value);
      r = y__sd_bus_message_append_basic(m, c, &v);
      break;
    }
    case 'q': {
      uint16_t v = y_variant_get_uint16(value);
      r = y__sd_bus_message_append_basic(m, c, &v);
      break;
    }
    case 'i': {
      int32_t v = y_variant_get_int32(value);
      r = y__sd_bus_message_append_basic(m, c, &v);
      break;
    }
    case 'u': {
      uint32_t v = y_variant_get_uint32(value);
      r = y__sd_bus_message_append_basic(m, c, &v);
      break;
    }
    case 'x': {
      int64_t v = y_variant_get_int64(value);
      r = y__sd_bus_message_append_basic(m, c, &v);
      break;
    }
    case 't': {
      uint64_t v = y_variant_get_uint64(value);
      r = y__sd_bus_message_append_basic(m, c, &v);
      break;
    }
    case 'd': {
      double v = y_variant_get_double(value);
      r = y__sd_bus_message_append_basic(m, c, &v);
      break;
    }
    case 's':
    case 'o':
    // For string types sd-bus takes the character pointer itself, not the address of a variable.
    case 'g': r = y__sd_bus_message_append_basic(m, c, y_variant_get_string(value, nullptr)); break;
    case 'h':
      // A handle names a descriptor in a list that travels with the message;
      // we have no such list, and sending the number as one of our own
      // descriptors would hand out whatever happens to be open.
      y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_NOT_SUPPORTED,
                          "Handle values cannot be sent: there is no file descriptor to pass");
      return false;
    case 'v': {
      YVariantPtr inner = YVariantPtr::adopt(y_variant_get_variant(value));
      const char *inner_type = y_variant_get_type_string(inner.get());
      // The check on the whole argument tuple saw only a v at this place, so the type inside has
      // to be tested here.
      std::string problem = wire_problem(inner_type);
      if (!problem.empty() || inner_type[0] == '{') {
        y_set_error(
            error, Y_IO_ERROR, Y_IO_ERROR_NOT_SUPPORTED,
            "A value of type '%s' cannot be sent over D-Bus: %s", inner_type,
            problem.empty() ? "a dictionary entry must be inside an array" : problem.c_str());
        return false;
      }
      if ((r = y__sd_bus_message_open_container(m, 'v', inner_type)) < 0) break;
      if (!append_value(m, inner.get(), error)) return false;
      r = y__sd_bus_message_close_container(m);
      break;
    }
    case 'a': {
      const char *element = type + 1;
      // Arrays of plain numbers go out as one block. Booleans take the element-by-element path,
      // because case 'b' must convert each one to an int.
      if (is_fixed_code(element[0]) && element[1] == '\0' && element[0] != 'b') {
        ysize n = 0;
        const void *data = y_variant_get_fixed_array(value, &n, fixed_size(element[0]));
        // The size is in bytes: three elements of type i make 12.
        r = y__sd_bus_message_append_array(m, element[0], data ? data : "",
                                           n * fixed_size(element[0]));
        break;
      }
      if ((r = y__sd_bus_message_open_container(m, 'a', element)) < 0) break;
      if (!append_children(m, value, error)) return false;
      r = y__sd_bus_message_close_container(m);
      break;
    }
    case '(': {
      // sd-bus wants r for a structure and the members without brackets: (si) has length 4, so two
      // characters from index 1 give si. Dictionary entries below do the same with e.
      std::string members(type + 1, strlen(type) - 2);
      if ((r = y__sd_bus_message_open_container(m, 'r', members.c_str())) < 0) break;
      if (!append_children(m, value, error)) return false;
      r = y__sd_bus_message_close_container(m);
      break;
    }
    case '{': {
      std::string members(type + 1, strlen(type) - 2);
      if ((r = y__sd_bus_message_open_container(m, 'e', members.c_str())) < 0) break;
      if (!append_children(m, value, error)) return false;
      r = y__sd_bus_message_close_container(m);
      break;
    }
    default:
      y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_NOT_SUPPORTED,
                  "A value of type '%s' cannot be sent over D-Bus", type);
      return false;
  }
  if (r < 0) return fail_errno(error, r, "write");
  return true;
}

// Rebuilds variants by walking a message with sd-bus's own read position. Use one Reader per
// message, since handles counts across the whole body, nested containers included.
struct Reader {
  sd_bus_message *m;
  int handles = 0;

  bool fail(YError **error, int r) {
    y_set_error(error, Y_DBUS_ERROR, Y_DBUS_ERROR_INVALID_ARGS, "Cannot read the message body: %s",
                strerror(-r));
    return false;
  }

  // Reads the next value of the current container into *out.
  bool read_value(char type, const char *contents, YVariantPtr *out, YError **error) {
    int r;
    switch (type) {
      case 'b': {
        // sd-bus stores a boolean as a full int, so a smaller variable would be overrun. Both
        // callers of read_value() have peeked at the type first, so a value is there and only
        // negative results need a test.
        int v;
        if ((r = y__sd_bus_message_read_basic(m, type, &v)) < 0) return fail(error, r);
        *out = YVariantPtr(y_variant_new_boolean(v != 0));
        return true;
      }
// ctype must be exactly as wide as the type that code names, because sd-bus writes through the
// address of v.
#define READ_FIXED(code, ctype, ctor)                                               \
  case code: {                                                                      \
    ctype v;                                                                        \
    if ((r = y__sd_bus_message_read_basic(m, type, &v)) < 0) return fail(error, r); \
    *out = YVariantPtr(ctor(v));                                                    \
    return true;                                                                    \
  }
        READ_FIXED('y', uint8_t, y_variant_new_byte)
        READ_FIXED('n', int16_t, y_variant_new_int16)
        READ_FIXED('q', uint16_t, y_variant_new_uint16)
        READ_FIXED('i', int32_t, y_variant_new_int32)
        READ_FIXED('u', uint32_t, y_variant_new_uint32)
        READ_FIXED('x', int64_t, y_variant_new_int64)
        READ_FIXED('t', uint64_t, y_variant_new_uint64)
        READ_FIXED('d', double, y_variant_new_double)
#undef READ_FIXED
      case 'h': {
        // The variant gets the running number of the handle, 0 for the first and 1 for the next,
        // not the descriptor sd-bus reports.
        int fd;
        if ((r = y__sd_bus_message_read_basic(m, type, &fd)) < 0) return fail(error, r);
        *out = YVariantPtr(y_variant_new_handle(handles++));
        return true;
      }
      case 's':
      case 'o':
      case 'g': {
        const char *s;
        if ((r = y__sd_bus_message_read_basic(m, type, &s)) < 0) return fail(error, r);
        YVariant *v = type == 's'   ? y_variant_new_string(s)
                      : type == 'o' ? y_variant_new_object_path(s)
                                    : y_variant_new_signature(s);
        if (!v) return fail(error, -EBADMSG);
        *out = YVariantPtr(v);
        return true;
      }
      case 'v': {
        if ((r = y__sd_bus_message_enter_container(m, 'v', contents)) < 0) return fail(error, r);
        char inner_type;
        const char *inner_contents;
        // Zero means there is nothing inside the variant and is an error here, whereas in
        // read_members() it is the normal end.
        if ((r = y__sd_bus_message_peek_type(m, &inner_type, &inner_contents)) <= 0)
          return fail(error, r < 0 ? r : -EBADMSG);
        YVariantPtr inner;
        if (!read_value(inner_type, inner_contents, &inner, error)) return false;
        if ((r = y__sd_bus_message_exit_container(m)) < 0) return fail(error, r);
        *out = YVariantPtr(y_variant_new_variant(inner.get()));
        return true;
      }
      case 'a': {
        if (is_fixed_code(contents[0]) && contents[1] == '\0' && contents[0] != 'b') {
          const void *data;
          size_t size;
          if ((r = y__sd_bus_message_read_array(m, contents[0], &data, &size)) < 0)
            return fail(error, r);
          // The size comes back in bytes, so 12 bytes of type i make 3 elements.
          size_t element = fixed_size(contents[0]);
          *out = YVariantPtr(
              y_variant_new_fixed_array(Y_VARIANT_TYPE(contents), data, size / element, element));
          return true;
        }
        if ((r = y__sd_bus_message_enter_container(m, 'a', contents)) < 0) return fail(error, r);
        std::vector<YVariantPtr> children;
        if (!read_members(&children, error)) return false;
        // Leaving the array returns the read position to the outer container, so the next peek
        // finds the value after it.
        if ((r = y__sd_bus_message_exit_container(m)) < 0) return fail(error, r);
        *out = YVariantPtr(make_array(contents, children));
        return true;
      }
      case 'r':
      case 'e': {
        if ((r = y__sd_bus_message_enter_container(m, type, contents)) < 0) return fail(error, r);
        std::vector<YVariantPtr> children;
        if (!read_members(&children, error)) return false;
        if ((r = y__sd_bus_message_exit_container(m)) < 0) return fail(error, r);
        if (type == 'e') {
          // An entry is one key and one value; the count is checked before both are indexed.
          if (children.size() != 2) return fail(error, -EBADMSG);
          *out = YVariantPtr(y_variant_new_dict_entry(children[0].get(), children[1].get()));
        } else {
          *out = YVariantPtr(make_tuple(children));
        }
        return true;
      }
      default: return fail(error, -EBADMSG);
    }
  }

  // Reads until sd-bus reports 0, the end of the current container, or of the body at the top
  // level. After a failure children may hold the values read so far.
  bool read_members(std::vector<YVariantPtr> *children, YError **error) {
    while (true) {
      char type;
      const char *contents;
      int r = y__sd_bus_message_peek_type(m, &type, &contents);
      if (r < 0) return fail(error, r);
      if (r == 0) return true;
      YVariantPtr child;
      if (!read_value(type, contents, &child, error)) return false;
      children->push_back(std::move(child));
    }
  }

  static YVariant *make_tuple(const std::vector<YVariantPtr> &children) {
    std::vector<YVariant *> raw;
    for (const auto &c : children) raw.push_back(c.get());
    return y_variant_new_tuple(raw.data(), raw.size());
  }

  // The element type is passed along because an empty array has no child to take it from. The
  // vector must keep its pointers until the variant is built, as only raw ones are handed on.
  static YVariant *make_array(const char *element, const std::vector<YVariantPtr> &children) {
    std::vector<YVariant *> raw;
    for (const auto &c : children) raw.push_back(c.get());
    return y_variant_new_array(Y_VARIANT_TYPE(element), raw.data(), raw.size());
  }
};

}  // namespace

// A null tuple means no arguments and succeeds without touching the message. The checks here run
// before the first write, so their refusals leave the message as it was. A handle, or an
// unsuitable type inside a variant, is found only while writing, when earlier arguments may
// already be in the message.
yboolean y_dbus_message_append_body(sd_bus_message *message, YVariant *tuple, YError **error) {
  if (!tuple) return TRUE;
  const char *type = y_variant_get_type_string(tuple);
  if (type[0] != '(') {
    y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_ARGUMENT,
                "Message arguments must be a tuple, not a value of type '%s'", type);
    return FALSE;
  }
  // The outer brackets are cut off because a tuple without arguments is allowed but an empty tuple
  // inside it is not: () leaves nothing and passes, (()) leaves () and is refused.
  std::string inner(type + 1, strlen(type) - 2);
  std::string problem = wire_problem(inner);
  if (!problem.empty()) {
    y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_NOT_SUPPORTED,
                "A value of type '%s' cannot be sent over D-Bus: %s", type, problem.c_str());
    return FALSE;
  }
  ysize n = y_variant_n_children(tuple);
  // The outer tuple only groups the arguments and is not written as a structure, so each argument
  // starts at depth zero.
  for (ysize i = 0; i < n; i++)
    if (!value_within(YVariantPtr::adopt(y_variant_get_child_value(tuple, i)).get(), Depth{})) {
      y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_INVALID_ARGUMENT,
                          "The value is nested too deeply to be sent over D-Bus (at most 32 "
                          "arrays, 32 structures and 64 containers in all)");
      return FALSE;
    }
  return append_children(message, tuple, error);
}

// An empty body gives an empty tuple, which keeps it distinct from the null returned when reading
// fails.
YVariant *y_dbus_message_read_body(sd_bus_message *message, YError **error) {
  Reader reader{message};
  std::vector<YVariantPtr> children;
  if (!reader.read_members(&children, error)) return nullptr;
  return y_variant_ref_sink(Reader::make_tuple(children));
}
