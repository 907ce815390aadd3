// Variant value speed against physical or well-known peers, in one run.
//
//   variant_bench text DIR   writes DIR/value.txt (about 10 MB of variant
//                            text: an array of (string, int, double,
//                            string) tuples) and DIR/value.json (the same
//                            data as JSON), then prints the best parse time
//                            of the text; bench/run-variant-bench.sh times
//                            Python's json.loads on the JSON for the ratio.
//   variant_bench serial     serialises and deserialises a large "ay" and a
//                            large "a(sus)" and prints each against memcpy
//                            of the same number of bytes.
#include "ylem/variant.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

double best_of(int runs, const std::function<void()> &f) {
  double best = 1e30;
  for (int i = 0; i < runs; i++) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

void write_file(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

int bench_text(const char *dir) {
  std::string text = "[", json = "[";
  for (int i = 0; text.size() < 10'000'000; i++) {
    char item[160], jitem[160];
    std::snprintf(item, sizeof item, "%s('user%d', %d, %d.25, 'group %d')", i ? ", " : "", i,
                  i * 7 - 1000, i % 977, i % 13);
    std::snprintf(jitem, sizeof jitem, "%s[\"user%d\", %d, %d.25, \"group %d\"]", i ? ", " : "", i,
                  i * 7 - 1000, i % 977, i % 13);
    text += item;
    json += jitem;
  }
  text += "]";
  json += "]";
  write_file(std::string(dir) + "/value.txt", text);
  write_file(std::string(dir) + "/value.json", json);
  size_t n = 0;
  double s = best_of(5, [&] {
    YVariant *v = y_variant_parse(nullptr, text.c_str(), nullptr, nullptr, nullptr);
    if (!v) std::abort();
    n = y_variant_n_children(v);
    y_variant_unref(y_variant_ref_sink(v));
  });
  std::printf("text_parse_seconds %.6f bytes %zu elements %zu\n", s, text.size(), n);
  return 0;
}

void report(const char *what, double ours, double peer) {
  std::printf("%-34s %9.3f ms  memcpy %8.3f ms  ratio %6.2f\n", what, ours * 1e3, peer * 1e3,
              ours / peer);
}

double memcpy_time(size_t bytes) {
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  return best_of(7, [&] {
    std::memcpy(dst.data(), src.data(), bytes);
    asm volatile("" : : "r"(dst.data()) : "memory");
  });
}

int bench_serial() {
  // A large byte array: serialise = make the value from bytes and write its
  // serialised form out; deserialise = take the bytes and reach the elements.
  const size_t n_bytes = 64u << 20;
  std::vector<uint8_t> payload(n_bytes);
  for (size_t i = 0; i < n_bytes; i++) payload[i] = static_cast<uint8_t>(i * 31);
  // Serialising needs one copy into new memory: the peer is malloc + memcpy
  // + free of the same bytes; storing a finished value into a buffer that
  // exists is a plain memcpy.
  size_t stored = y_variant_get_size(
      YVariantPtr(y_variant_new_fixed_array(Y_VARIANT_TYPE_BYTE, payload.data(), n_bytes, 1))
          .get());
  uint64_t sum = 0;
  double ser = best_of(7, [&] {
    YVariant *v = y_variant_ref_sink(
        y_variant_new_fixed_array(Y_VARIANT_TYPE_BYTE, payload.data(), n_bytes, 1));
    sum += static_cast<const uint8_t *>(y_variant_get_data(v))[stored - 1];
    y_variant_unref(v);
  });
  double fresh_copy = best_of(7, [&] {
    auto *dst = static_cast<uint8_t *>(std::malloc(stored));
    std::memcpy(dst, payload.data(), n_bytes);
    asm volatile("" : : "r"(dst) : "memory");
    sum += dst[stored - 1];
    std::free(dst);
  });
  report("ay serialise (new + get_data)", ser, fresh_copy);
  std::vector<uint8_t> out(stored);
  YVariant *made = y_variant_ref_sink(
      y_variant_new_fixed_array(Y_VARIANT_TYPE_BYTE, payload.data(), n_bytes, 1));
  double store = best_of(7, [&] {
    y_variant_store(made, out.data());
    asm volatile("" : : "r"(out.data()) : "memory");
  });
  y_variant_unref(made);
  double peer = memcpy_time(stored);
  report("ay store into a buffer", store, peer);
  double de = best_of(7, [&] {
    YVariant *v = y_variant_ref_sink(
        y_variant_new_from_data(Y_VARIANT_TYPE("ay"), out.data(), stored, FALSE, nullptr, nullptr));
    ysize n = 0;
    auto *p = static_cast<const uint8_t *>(y_variant_get_fixed_array(v, &n, 1));
    sum += p[n - 1];
    y_variant_unref(v);
  });
  report("ay deserialise (untrusted, no copy)", de, peer);
  std::vector<uint8_t> copy(n_bytes);
  double de_copy = best_of(7, [&] {
    YVariant *v = y_variant_ref_sink(
        y_variant_new_from_data(Y_VARIANT_TYPE("ay"), out.data(), stored, FALSE, nullptr, nullptr));
    ysize n = 0;
    const void *elements = y_variant_get_fixed_array(v, &n, 1);
    std::memcpy(copy.data(), elements, n);
    asm volatile("" : : "r"(copy.data()) : "memory");
    y_variant_unref(v);
  });
  report("ay deserialise + copy out", de_copy, peer);

  // a(sus): one million records.
  const size_t records = 1'000'000;
  YVariantBuilder b;
  y_variant_builder_init(&b, Y_VARIANT_TYPE("a(sus)"));
  for (size_t i = 0; i < records; i++) {
    char name[32], group[32];
    std::snprintf(name, sizeof name, "user%zu", i);
    std::snprintf(group, sizeof group, "group %zu", i % 13);
    y_variant_builder_add(&b, "(sus)", name, static_cast<yuint32>(i), group);
  }
  YVariant *tree = y_variant_ref_sink(y_variant_builder_end(&b));
  y_variant_builder_clear(&b);
  std::vector<uint8_t> sus;
  // Time only the serialisation: each round gets a tree whose serialised
  // form is not cached yet (built outside the clock).
  double ser_sus = 1e30;
  for (int r = 0; r < 3; r++) {
    YVariant *swapped = y_variant_byteswap(tree);
    YVariant *v = y_variant_byteswap(swapped);
    y_variant_unref(swapped);
    auto t0 = std::chrono::steady_clock::now();
    sus.resize(y_variant_get_size(v));
    y_variant_store(v, sus.data());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < ser_sus) ser_sus = s;
    y_variant_unref(v);
  }
  double peer2 = memcpy_time(sus.size());
  report("a(sus) serialise", ser_sus, peer2);
  double de_sus = best_of(3, [&] {
    YVariant *v = y_variant_ref_sink(y_variant_new_from_data(Y_VARIANT_TYPE("a(sus)"), sus.data(),
                                                             sus.size(), FALSE, nullptr, nullptr));
    YVariantIter iter;
    y_variant_iter_init(&iter, v);
    const char *name, *group;
    yuint32 id;
    while (y_variant_iter_next(&iter, "(&su&s)", &name, &id, &group)) sum += id + name[0];
    y_variant_unref(v);
  });
  report("a(sus) deserialise + walk (untrusted)", de_sus, peer2);
  std::printf("a(sus): %zu records, %zu bytes\n", records, sus.size());
  y_variant_unref(tree);
  return sum == 42 ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "text") == 0) return bench_text(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "serial") == 0) return bench_serial();
  std::fprintf(stderr, "usage: variant_bench text DIR | serial\n");
  return 2;
}
