// Method calls as a peer can send them to exported objects: each input is
// one call, sent over a real connection to the dispatcher, which must
// answer it (a reply or an error) and never hand a handler arguments of
// another type than its method declares.
//
// Input: the object path, the interface (empty: none), the member and the
// body's signature, each ended by a NUL; the rest is the body, read as the
// serialised form of a tuple of that signature.
#include <sys/socket.h>

#include <systemd/sd-bus.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "yio/dbus-connection-private.h"
#include "yio/dbus-introspection.h"
#include "yio/dbus-message.h"
#include "ylem/error.h"
#include "ylem/variant.h"

namespace {

constexpr const char kXml[] =
    "<node><interface name='org.example.Fuzz'>"
    "<method name='Nothing'/>"
    "<method name='Echo'><arg type='s' direction='in'/><arg type='s' direction='out'/></method>"
    "<method name='Pair'><arg type='i' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='i' direction='out'/><arg type='as' direction='out'/></method>"
    "<method name='Options'><arg type='a{sv}' direction='in'/>"
    "<arg type='a{sv}' direction='out'/></method>"
    "<method name='Refuse'><arg type='v' direction='in'/></method>"
    "<property name='Count' type='i' access='readwrite'/>"
    "<property name='Names' type='as' access='read'/>"
    "<property name='Any' type='v' access='readwrite'/>"
    "<property name='Secret' type='s' access='write'/>"
    "<property name='Broken' type='(ii)' access='read'/>"
    "</interface></node>";

std::map<std::string, YVariantPtr> &values() {
  static auto *table = new std::map<std::string, YVariantPtr>{
      {"Count", YVariantPtr(y_variant_new_int32(3))},
      {"Names", YVariantPtr(y_variant_new_strv(nullptr, 0))},
      {"Any", YVariantPtr(y_variant_new_variant(y_variant_new_byte(1)))}};
  return *table;
}

// What each method declares it takes.
const std::map<std::string, std::string> kInTypes = {{"Nothing", "()"},
                                                     {"Echo", "(s)"},
                                                     {"Pair", "(ias)"},
                                                     {"Options", "(a{sv})"},
                                                     {"Refuse", "(v)"}};

void on_call(YDBusConnection *, const char *, const char *, const char *, const char *method,
             YVariant *parameters, YDBusMethodInvocation *invocation, ypointer) {
  if (kInTypes.at(method) != y_variant_get_type_string(parameters)) abort();
  // The declared out-arguments are the in-arguments: echo them.
  if (strcmp(method, "Refuse") == 0)
    y_dbus_method_invocation_return_dbus_error(invocation, "org.example.Error.No", "refused");
  else
    y_dbus_method_invocation_return_value(invocation, parameters);
}

YVariant *on_get(YDBusConnection *, const char *, const char *, const char *, const char *property,
                 YError **error, ypointer) {
  auto it = values().find(property);
  if (it != values().end()) return y_variant_ref(it->second.get());
  y_set_error_literal(error, Y_DBUS_ERROR, Y_DBUS_ERROR_FAILED, "no value");
  return nullptr;
}

yboolean on_set(YDBusConnection *, const char *, const char *, const char *, const char *property,
                YVariant *value, YError **, ypointer) {
  values()[property] = YVariantPtr(value);
  return TRUE;
}

// A service connection and a client connection on the two ends of a
// socket, authenticated to each other.
struct Peers {
  sd_bus *client = nullptr;
  YDBusConnection *service = nullptr;
};

Peers &peers() {
  static Peers *p = [] {
    auto *p = new Peers;
    int fds[2];
    sd_bus *server = nullptr;
    sd_id128_t id;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) < 0 ||
        sd_id128_randomize(&id) < 0 || sd_bus_new(&server) < 0 ||
        sd_bus_set_fd(server, fds[0], fds[0]) < 0 || sd_bus_set_server(server, 1, id) < 0 ||
        sd_bus_start(server) < 0 || sd_bus_new(&p->client) < 0 ||
        sd_bus_set_fd(p->client, fds[1], fds[1]) < 0 || sd_bus_start(p->client) < 0)
      abort();
    while (sd_bus_is_ready(server) <= 0 || sd_bus_is_ready(p->client) <= 0)
      if (sd_bus_process(server, nullptr) < 0 || sd_bus_process(p->client, nullptr) < 0) abort();
    p->service = new YDBusConnection(server, Y_BUS_TYPE_NONE);
    YErrorHolder error;
    YDBusNodeInfoPtr node(y_dbus_node_info_new_for_xml(kXml, error.out()));
    YDBusInterfaceVTable vtable = {on_call, on_get, on_set, {}};
    YDBusInterfaceInfo *info = y_dbus_node_info_lookup_interface(node.get(), "org.example.Fuzz");
    for (const char *path : {"/a", "/a/b/c", "/"})
      if (!node || !y_dbus_connection_register_object(p->service, path, info, &vtable, nullptr,
                                                      nullptr, error.out()))
        abort();
    return p;
  }();
  return *p;
}

// The next NUL-terminated field of the input, or null when there is none.
const char *field(const uint8_t *&p, const uint8_t *end) {
  const void *nul = memchr(p, 0, static_cast<size_t>(end - p));
  if (!nul) return nullptr;
  const char *text = reinterpret_cast<const char *>(p);
  p = static_cast<const uint8_t *>(nul) + 1;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Peers &link = peers();
  const uint8_t *p = data, *end = data + size;
  const char *path = field(p, end), *iface = path ? field(p, end) : nullptr;
  const char *member = iface ? field(p, end) : nullptr;
  const char *signature = member ? field(p, end) : nullptr;
  if (!signature || !y_variant_is_signature(signature)) return 0;
  // Longer or deeper than the wire allows (32 arrays, 32 structures):
  // sd-bus refuses to send it. At 255 characters it sends what its own
  // receiving side drops unseen.
  if (strlen(signature) >= 255) return 0;
  size_t arrays = 0, structures = 0;
  for (const char *c = signature; *c; ++c) {
    arrays += *c == 'a';
    structures += *c == '(' || *c == '{';
  }
  if (arrays > 32 || structures > 32) return 0;
  std::string tuple_type = std::string("(") + signature + ")";
  if (!y_variant_type_string_is_valid(tuple_type.c_str())) return 0;

  sd_bus_message *m = nullptr;
  if (sd_bus_message_new_method_call(link.client, &m, nullptr, path, *iface ? iface : nullptr,
                                     member) < 0)
    return 0;
  YVariantPtr body(y_variant_new_from_data(Y_VARIANT_TYPE(tuple_type.c_str()), p,
                                           static_cast<size_t>(end - p), FALSE, nullptr, nullptr));
  YErrorHolder error;
  // A value the wire cannot carry (a maybe, say) is no call at all.
  // With a cookie to fill in, sd-bus sends the call as one that wants a reply.
  uint64_t cookie = 0;
  if (y_dbus_message_append_body(m, body.get(), error.out()) &&
      sd_bus_send(link.client, m, &cookie) >= 0) {
    // Until the answer is read: every call gets one.
    bool answered = false;
    for (int rounds = 0; rounds < 1024 && !answered; ++rounds) {
      sd_bus_message *reply = nullptr;
      if (sd_bus_process(link.service->bus(), nullptr) < 0 ||
          sd_bus_process(link.client, &reply) < 0)
        abort();
      uint8_t type = 0;
      if (reply && sd_bus_message_get_type(reply, &type) >= 0)
        answered = type == SD_BUS_MESSAGE_METHOD_RETURN || type == SD_BUS_MESSAGE_METHOD_ERROR;
      sd_bus_message_unref(reply);
    }
    if (!answered) abort();
  }
  sd_bus_message_unref(m);
  return 0;
}
