// Cost of emitting a signal with three arguments to one handler, through
// the C marshaller (arguments collected into values) and through the
// va_list marshaller, against calling the handler through a function
// pointer, measured in one run.
#include <ylem-object.h>

#include <chrono>
#include <cstdio>

extern "C" {
#include "signal-marshallers.h"
}

namespace {

using Clock = std::chrono::steady_clock;

struct Counter {
  long calls = 0;
  double total = 0;
};

void handler(YObject *, int n, double d, void *p, void *data) {
  auto *c = static_cast<Counter *>(data);
  c->calls++;
  c->total += n + d + (p ? 1 : 0);
}

template <typename F>
double per_call_ns(long runs, F f) {
  auto start = Clock::now();
  for (long i = 0; i < runs; ++i) f(static_cast<int>(i));
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / runs;
}

}  // namespace

int main() {
  YType type = y_type_register_static_simple(Y_TYPE_OBJECT, "BenchEmitter", sizeof(YObjectClass),
                                             nullptr, sizeof(YObject), nullptr, Y_TYPE_FLAG_NONE);
  yuint plain = y_signal_new("plain", type, Y_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                             bench_marshal_VOID__INT_DOUBLE_POINTER, Y_TYPE_NONE, 3, Y_TYPE_INT,
                             Y_TYPE_DOUBLE, Y_TYPE_POINTER);
  yuint va = y_signal_new("va", type, Y_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                          bench_marshal_VOID__INT_DOUBLE_POINTER, Y_TYPE_NONE, 3, Y_TYPE_INT,
                          Y_TYPE_DOUBLE, Y_TYPE_POINTER);
  y_signal_set_va_marshaller(va, type, bench_marshal_VOID__INT_DOUBLE_POINTERv);
  auto *object = static_cast<YObject *>(y_object_new(type, nullptr));
  Counter counter;
  y_signal_connect(object, "plain", Y_CALLBACK(handler), &counter);
  y_signal_connect(object, "va", Y_CALLBACK(handler), &counter);

  // Through a volatile pointer, so the compiler cannot inline the call away.
  void (*volatile direct_fn)(YObject *, int, double, void *, void *) = handler;
  const long runs = 200000;
  const int rounds = 7;
  double best_direct = 1e30, best_plain = 1e30, best_va = 1e30;
  // Rounds alternate between the variants so that load changes on the
  // machine hit them all alike; each keeps its best round.
  for (int round = 0; round < rounds; ++round) {
    double d =
        per_call_ns(runs * 10, [&](int i) { direct_fn(object, i, 0.5, &counter, &counter); });
    double p = per_call_ns(runs, [&](int i) { y_signal_emit(object, plain, 0, i, 0.5, &counter); });
    double v = per_call_ns(runs, [&](int i) { y_signal_emit(object, va, 0, i, 0.5, &counter); });
    if (d < best_direct) best_direct = d;
    if (p < best_plain) best_plain = p;
    if (v < best_va) best_va = v;
  }
  if (counter.calls != rounds * runs * 12) {
    fprintf(stderr, "handler calls: %ld, expected %ld\n", counter.calls, rounds * runs * 12);
    return 1;
  }
  printf("direct call:             %8.1f ns\n", best_direct);
  printf("emit, C marshaller:      %8.1f ns  ratio %.1fx\n", best_plain, best_plain / best_direct);
  printf("emit, va_list marshaller: %7.1f ns  ratio %.1fx (aim: within 20x)\n", best_va,
         best_va / best_direct);
  y_object_unref(object);
  return 0;
}
