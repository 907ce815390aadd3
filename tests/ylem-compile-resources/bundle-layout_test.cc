// The bundle the compiler writes from entries stored on disk is byte for
// byte the table built the direct way: every value made in memory, every
// item linked to its parent as it is inserted, one write of the whole image.
#include "fixture.h"
#include "resource-compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ylem/variant.h"
#include "yio/resource-zlib.h"

namespace {

using resources_test::Project;

struct Input {
  std::string path;  // resource path
  std::string file;
  std::string content;
  bool compressed;
};

YVariant *entry_value(const Input &in) {
  YResourceDeflater deflater;
  std::string stored = in.content + std::string(1, '\0');
  if (in.compressed) {
    EXPECT_TRUE(deflater.compress(in.content.data(), in.content.size(), nullptr));
    stored.assign(reinterpret_cast<const char *>(deflater.data()), deflater.size());
  }
  YVariantBuilder builder;
  y_variant_builder_init(&builder, Y_VARIANT_TYPE("(uuay)"));
  y_variant_builder_add(&builder, "u", static_cast<yuint32>(in.content.size()));
  y_variant_builder_add(&builder, "u", static_cast<yuint32>(in.compressed ? 1 : 0));
  y_variant_builder_add_value(
      &builder, y_variant_new_fixed_array(Y_VARIANT_TYPE("y"), stored.data(), stored.size(), 1));
  return y_variant_builder_end(&builder);
}

std::string direct_bundle(const std::vector<Input> &inputs) {
  YvdbHashTablePtr root(yvdb_hash_table_new(nullptr, nullptr));
  for (const Input &in : inputs) {
    YvdbItem *item = yvdb_hash_table_insert(root.get(), in.path.c_str());
    std::string copy = in.path;
    if (YvdbItem *parent = get_parent(root.get(), copy.data(), copy.size()))
      yvdb_item_set_parent(item, parent);
    yvdb_item_set_value(item, entry_value(in));
  }
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(yvdb_table_get_contents(root.get(), false, &bytes, nullptr));
  return std::string(bytes.begin(), bytes.end());
}

struct Shape {
  const char *name;
  std::vector<Input> inputs;
};

std::vector<Shape> shapes() {
  std::vector<Shape> all;
  // Many siblings in one directory, named in no particular order.
  Shape flat{"flat", {}};
  std::mt19937 rng(7);
  std::vector<int> order(400);
  for (int i = 0; i < 400; i++) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  for (int i : order)
    flat.inputs.push_back({"/org/app/f" + std::to_string(i), "f" + std::to_string(i),
                           std::string(i % 50, static_cast<char>('a' + i % 26)), i % 3 == 0});
  all.push_back(flat);
  // Deep and wide directories, shared prefixes, empty and binary files.
  Shape tree{"tree", {}};
  for (int i = 0; i < 120; i++) {
    std::string dir = "/d" + std::to_string(i % 5) + "/e" + std::to_string(i % 7) + "/";
    if (i % 11 == 0) dir += "x/y/z/";
    std::string content;
    for (int j = 0; j < i * 13; j++) content += static_cast<char>((j * 31 + i) % 256);
    tree.inputs.push_back(
        {dir + "n" + std::to_string(i), "t" + std::to_string(i), content, i % 2 == 1});
  }
  tree.inputs.push_back({"/top", "top", "", false});
  tree.inputs.push_back({"/d0/e0/ab", "ab", "x", true});
  tree.inputs.push_back({"/d0/e0/a", "a", "y", false});
  all.push_back(tree);
  // Entries of every size the writer handles its own way: beyond what the
  // spill holds in memory at once (so part of it is read back from its
  // file), one larger than that buffer, large ones copied file to file and
  // small ones read back, and the small ones left in memory at the end.
  Shape sizes{"sizes", {}};
  auto bytes = [](std::size_t n, int seed) {
    std::string content(n, '\0');
    for (std::size_t j = 0; j < n; j++) content[j] = static_cast<char>((j * 131 + seed * 7) % 251);
    return content;
  };
  for (int i = 0; i < 7; i++)
    sizes.inputs.push_back(
        {"/big/b" + std::to_string(i), "b" + std::to_string(i), bytes(200 * 1000 + i, i), false});
  sizes.inputs.push_back({"/huge", "huge", bytes(1500 * 1000, 99), false});
  for (int i = 0; i < 40; i++)
    sizes.inputs.push_back({"/small/s" + std::to_string(i), "s" + std::to_string(i),
                            bytes(30 * 1000 + i, 50 + i), i % 4 == 0});
  all.push_back(sizes);
  return all;
}

TEST(CompileResourcesLayout, SpilledEntriesGiveTheDirectTable) {
  for (const Shape &shape : shapes()) {
    SCOPED_TRACE(shape.name);
    Project p;
    std::string spec = "<yresources><yresource>\n";
    for (const Input &in : shape.inputs) {
      p.write(in.file, in.content);
      spec += std::string("<file alias=\"") + in.path + "\"" +
              (in.compressed ? " compressed=\"true\"" : "") + ">" + in.file + "</file>\n";
    }
    spec += "</yresource></yresources>\n";
    p.write("app.xml", spec);
    cli::Result r = p.compile({"--target=app.yresource", "app.xml"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string written = cli::read_file(p.dir.file("app.yresource"));
    EXPECT_TRUE(written == direct_bundle(shape.inputs)) << "bundles differ";
  }
}

}  // namespace
