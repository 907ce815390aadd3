// Threads for the independent parts of a compile run.
#pragma once

#include <algorithm>
#include <atomic>
#include <system_error>
#include <cstddef>
#include <thread>
#include <vector>

// Threads worth starting for `jobs` independent pieces of work: one per
// piece, at most one per processor and at most 8 (beyond that the run is
// bound by its serial parts).
inline unsigned schema_worker_count(std::size_t jobs) {
  std::size_t n = std::min<std::size_t>({std::thread::hardware_concurrency(), 8, jobs});
  return static_cast<unsigned>(std::max<std::size_t>(n, 1));
}

// Starts up to `n` threads running `run`; fewer when the system has no more
// to give (the work then falls to those there are).
template <typename Run>
void schema_start_threads(std::vector<std::thread> &threads, unsigned n, const Run &run) {
  for (unsigned t = 0; t < n; t++) {
    try {
      threads.emplace_back(run);
    } catch (const std::system_error &) {
      return;
    }
  }
}

// Calls body(i) for each i < n, spread over schema_worker_count(n) threads
// (the calling one among them); returns when every call has returned.
template <typename Body>
void schema_run_in_parallel(std::size_t n, Body body) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) body(i);
  };
  std::vector<std::thread> helpers;
  schema_start_threads(helpers, schema_worker_count(n) - 1, work);
  work();
  for (std::thread &t : helpers) t.join();
}
