// A test program with many trivial cases, for timing the runner against a
// direct run of the same program.
#include <ylem.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

static void trivial() { y_assert_cmpint(1, ==, 1); }

int main(int argc, char **argv) {
  y_test_init(&argc, &argv, nullptr);
  int n = getenv("BENCH_CASES") ? atoi(getenv("BENCH_CASES")) : 20000;
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    paths.push_back("/bench/case-" + std::to_string(i));
    y_test_add_func(paths.back().c_str(), trivial);
  }
  return y_test_run();
}
