// Hashed table files: lookups against an in-memory std::unordered_map of the
// same keys, and writing against a plain copy of the same bytes. Prints the
// times and their ratios.
#include "yvdb-builder.h"

#include "yio/yvdb.h"
#include "ylem/variant.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Runs work a single time and returns the elapsed seconds. Repetition belongs inside the callable,
// so callers divide by their own round count.
double seconds_for(const auto &work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
  const int n_keys = argc > 1 ? atoi(argv[1]) : 20000;
  const int rounds = 20;
  std::vector<std::string> keys;
  for (int i = 0; i < n_keys; i++) keys.push_back("/org/example/app/key-" + std::to_string(i));

  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  std::unordered_map<std::string, int> peer;
  for (int i = 0; i < n_keys; i++) {
    yvdb_item_set_value(yvdb_hash_table_insert(root.get(), keys[i].c_str()),
                        y_variant_new_int32(i));
    peer.emplace(keys[i], i);
  }

  std::vector<std::uint8_t> bytes;
  // The bytes left after the last round are the input of both the memcpy timing and the table
  // below, so this step has to come first.
  double write = seconds_for([&] {
    for (int r = 0; r < rounds; r++) yvdb_table_get_contents(root.get(), false, &bytes, nullptr);
  });
  std::vector<std::uint8_t> copy(bytes.size());
  // Copying is quick, so it is timed over ten times as many rounds (200 against 20) and divided by
  // 10, which makes the total comparable with write.
  double copying = seconds_for([&] {
                     for (int r = 0; r < rounds * 10; r++)
                       memcpy(copy.data(), bytes.data(), bytes.size());
                   }) /
                   10;

  YvdbTablePtr table(yvdb_table_new_from_bytes(bytes.data(), bytes.size(), true, nullptr));
  // Both lookup loops add to this counter and it is printed, so their results stay in use. With
  // 20000 keys all found by both, it reaches 2 * 20 * 20000 = 800000.
  long found = 0;
  double lookup = seconds_for([&] {
    for (int r = 0; r < rounds; r++)
      for (const auto &key : keys) found += yvdb_table_has_value(table.get(), key);
  });
  double map_lookup = seconds_for([&] {
    for (int r = 0; r < rounds; r++)
      for (const auto &key : keys) found += peer.count(key);
  });

  printf("keys %d, file %zu bytes, found %ld\n", n_keys, bytes.size(), found);
  // Totals become microseconds per lookup: 0.04 s over 400000 lookups prints as 0.100.
  printf("lookup: table %.3f us, unordered_map %.3f us, ratio %.2f\n",
         lookup * 1e6 / (rounds * n_keys), map_lookup * 1e6 / (rounds * n_keys),
         lookup / map_lookup);
  printf("write: lay out %.3f ms, memcpy of the result %.3f ms, ratio %.1f\n", write * 1e3 / rounds,
         copying * 1e3 / rounds, write / copying);
  return 0;
}
