#include "yobject/object.h"

#include <cstring>

#include "ylem/log.h"

void *y_object_ref(void *object) {
  y_return_val_if_fail(object != nullptr, nullptr);
  static_cast<YObject *>(object)->ref_count_.fetch_add(1, std::memory_order_relaxed);
  return object;
}

void y_object_unref(void *object) {
  y_return_if_fail(object != nullptr);
  auto *o = static_cast<YObject *>(object);
  if (o->ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete o;
}

unsigned long y_signal_connect(void *instance, const char *detailed_signal, YCallback handler,
                               void *user_data) {
  y_return_val_if_fail(instance != nullptr, 0);
  y_return_val_if_fail(detailed_signal != nullptr, 0);
  y_return_val_if_fail(handler != nullptr, 0);
  auto *o = static_cast<YObject *>(instance);
  const char *sep = strstr(detailed_signal, "::");
  YObject::Handler h;
  h.id = o->next_handler_id_++;
  h.signal = sep ? std::string(detailed_signal, static_cast<size_t>(sep - detailed_signal))
                 : std::string(detailed_signal);
  h.detail = sep ? std::string(sep + 2) : std::string();
  h.callback = handler;
  h.user_data = user_data;
  o->handlers_.push_back(std::move(h));
  return o->handlers_.back().id;
}

void y_signal_handler_disconnect(void *instance, unsigned long handler_id) {
  y_return_if_fail(instance != nullptr);
  auto &handlers = static_cast<YObject *>(instance)->handlers_;
  for (auto it = handlers.begin(); it != handlers.end(); ++it) {
    if (it->id == handler_id) {
      handlers.erase(it);
      return;
    }
  }
  y_log(Y_LOG_DOMAIN, Y_LOG_LEVEL_WARNING, "no handler with id %lu", handler_id);
}
