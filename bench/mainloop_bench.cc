// Dispatch cost of the platform's main loop against bare sd-event doing
// the same work, measured in one run.
#include <systemd/sd-event.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "ylem/mainloop.h"

namespace {

using Clock = std::chrono::steady_clock;
// Used both as the loop target and as the divisor in since_ns, so both sides of a ratio do the
// same number of dispatches.
constexpr int kDispatches = 200000;

double since_ns(Clock::time_point start, int n) {
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / n;
}

// One byte goes round a pipe: each dispatch reads it and writes it back.
struct Bounce {
  int in, out;
  int count = 0;
  // Counts only a full round trip. With one byte in the pipe, writing it back makes the read end
  // ready again, so the next blocking iteration has an event to wake for.
  void step() {
    char c;
    if (read(in, &c, 1) == 1 && write(out, &c, 1) == 1) ++count;
  }
};

int peer_idle(sd_event_source *, void *data) {
  ++*static_cast<int *>(data);
  return 0;
}

int peer_io(sd_event_source *, int, uint32_t, void *data) {
  static_cast<Bounce *>(data)->step();
  return 0;
}

bool our_idle(ypointer data) {
  ++*static_cast<int *>(data);
  return true;
}

bool our_io(int, YIOCondition, ypointer data) {
  static_cast<Bounce *>(data)->step();
  return true;
}

}  // namespace

int main() {
  // Even slots hold sd-event and odd slots ours: 0 and 1 for idle, 2 and 3 for the pipe.
  int p[2];
  // Puts the single byte in flight. It is back in the pipe when the sd-event half ends, so our
  // half starts without priming it again.
  if (pipe(p) != 0 || write(p[1], "x", 1) != 1) return 1;
  double ns[4];

  {
    sd_event *event = nullptr;
    sd_event_new(&event);
    int n = 0;
    sd_event_source *source = nullptr;
    sd_event_add_defer(event, &source, peer_idle, &n);
    // A defer source is one-shot by default. Without this, n would stop at 1 and the loop below
    // would spin forever.
    sd_event_source_set_enabled(source, SD_EVENT_ON);
    auto start = Clock::now();
    while (n < kDispatches) sd_event_run(event, 0);
    ns[0] = since_ns(start, kDispatches);
    sd_event_source_unref(source);

    Bounce bounce{p[0], p[1]};
    sd_event_add_io(event, &source, p[0], EPOLLIN, peer_io, &bounce);
    start = Clock::now();
    while (bounce.count < kDispatches) sd_event_run(event, UINT64_MAX);
    ns[2] = since_ns(start, kDispatches);
    sd_event_source_unref(source);
    sd_event_unref(event);
  }
  {
    YMainContext *context = y_main_context_new();
    // The add calls below take no context, while the loops iterate only this one, so they rely on
    // it being the thread default.
    y_main_context_push_thread_default(context);
    int n = 0;
    yuint idle = y_idle_add(our_idle, &n);
    auto start = Clock::now();
    while (n < kDispatches) y_main_context_iteration(context, false);
    ns[1] = since_ns(start, kDispatches);
    // The idle callback goes before the pipe is timed, so that its dispatches are not counted in
    // the pipe figure.
    y_source_remove(idle);

    Bounce bounce{p[0], p[1]};
    y_unix_fd_add(p[0], Y_IO_IN, our_io, &bounce);
    start = Clock::now();
    while (bounce.count < kDispatches) y_main_context_iteration(context, true);
    ns[3] = since_ns(start, kDispatches);
    y_main_context_pop_thread_default(context);
    y_main_context_unref(context);
  }
  std::printf("idle dispatch: sd-event %.0f ns, ours %.0f ns, ratio %.2f\n", ns[0], ns[1],
              ns[1] / ns[0]);
  std::printf("pipe dispatch: sd-event %.0f ns, ours %.0f ns, ratio %.2f\n", ns[2], ns[3],
              ns[3] / ns[2]);
  return 0;
}
