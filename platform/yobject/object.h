// The base of the platform's reference-counted objects, with signal
// handlers that callers connect by name ("changed" or "changed::DETAIL").
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "yobject/type.h"

using YCallback = void (*)();
#define Y_CALLBACK(f) (reinterpret_cast<YCallback>(f))

class YObject {
 public:
  explicit YObject(YType type) : type_(type) {}
  YObject(const YObject &) = delete;
  YObject &operator=(const YObject &) = delete;
  virtual ~YObject() = default;

  YType type() const { return type_; }

  // Calls invoke(handler, user_data) for each handler connected to `signal`
  // without a detail or with exactly `detail`, in connection order.
  template <typename Invoke>
  void emit(const char *signal, const char *detail, Invoke &&invoke) {
    // Copy first: a handler may connect or disconnect while we iterate.
    std::vector<Handler> snapshot = handlers_;
    for (const Handler &h : snapshot) {
      if (h.signal != signal) continue;
      if (!h.detail.empty() && (!detail || h.detail != detail)) continue;
      if (!still_connected(h.id)) continue;
      invoke(h.callback, h.user_data);
    }
  }

 private:
  friend void *y_object_ref(void *object);
  friend void y_object_unref(void *object);
  friend unsigned long y_signal_connect(void *, const char *, YCallback, void *);
  friend void y_signal_handler_disconnect(void *, unsigned long);

  struct Handler {
    unsigned long id;
    std::string signal;
    std::string detail;
    YCallback callback;
    void *user_data;
  };
  bool still_connected(unsigned long id) const {
    for (const Handler &h : handlers_)
      if (h.id == id) return true;
    return false;
  }

  YType type_;
  std::atomic<int> ref_count_{1};
  std::vector<Handler> handlers_;
  unsigned long next_handler_id_ = 1;
};

void *y_object_ref(void *object);
void y_object_unref(void *object);

// "NAME" or "NAME::DETAIL"; returns the handler id (never 0).
unsigned long y_signal_connect(void *instance, const char *detailed_signal, YCallback handler,
                               void *user_data);
void y_signal_handler_disconnect(void *instance, unsigned long handler_id);
