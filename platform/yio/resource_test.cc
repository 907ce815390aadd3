// The resource facility over bundles made by the compiler: opening,
// lookups, listings, the registered list and static resources.
#include "fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/strfuncs.h"
#include "yio/resource.h"

namespace {

using resources_test::Project;

// Compiles a resource file of (resource path, content) entries into bytes.
std::string make_bundle(const std::vector<std::pair<std::string, std::string>> &files,
                        bool compressed = false) {
  Project p;
  std::string spec = "<yresources><yresource>\n";
  // Contents go into source files f0, f1 and so on, while the alias carries the wanted resource
  // path. Paths are pasted into the XML unescaped, so they must hold no quote, "&" or "<".
  for (std::size_t i = 0; i < files.size(); i++) {
    std::string name = "f" + std::to_string(i);
    p.write(name, files[i].second);
    spec += "<file alias=\"" + files[i].first + "\"" + (compressed ? " compressed=\"true\"" : "") +
            ">" + name + "</file>\n";
  }
  p.write("s.xml", spec + "</yresource></yresources>\n");
  cli::Result r = p.compile({"s.xml"});
  // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
  // returning a string does not allow.
  EXPECT_EQ(r.status, 0) << r.err;
  return cli::read_file(p.dir.file("s.yresource"));
}

// Gives null for bytes that are refused. The local reference to the bytes ends on return, so the
// resource must hold its own for the lookups that follow.
YResourcePtr open(const std::string &bundle) {
  YBytesPtr bytes(y_bytes_new(bundle.data(), bundle.size()));
  return YResourcePtr(y_resource_new_from_data(bytes.get(), nullptr));
}

// Releases the caller's reference, so a lookup can be passed in directly. Null turns into
// "(none)", which keeps a failed lookup apart from an empty file.
std::string text(YBytes *bytes) {
  if (!bytes) return "(none)";
  ysize size = 0;
  const char *data = static_cast<const char *>(y_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  y_bytes_unref(bytes);
  return out;
}

// Copies and frees a null-terminated name list. A null list and an empty one both come out as an
// empty vector, so tests that must see a null compare the raw pointer instead.
std::vector<std::string> strv(char **names) {
  std::vector<std::string> out;
  for (char **n = names; n && *n; n++) out.emplace_back(*n);
  y_strfreev(names);
  return out;
}

TEST(ResourceFacility, RefusesWhatIsNoBundle) {
  std::string good = make_bundle({{"/a", "A"}});
  // The inputs range from no bytes at all, through zeros and plain text, to the first 20 bytes of
  // a real bundle.
  for (const std::string &bad : {std::string(), std::string("YVariant"), std::string(64, '\0'),
                                 good.substr(0, 20), std::string("<?xml version=\"1.0\"?>")}) {
    YBytesPtr bytes(y_bytes_new(bad.data(), bad.size()));
    YErrorHolder error;
    EXPECT_EQ(y_resource_new_from_data(bytes.get(), error.out()), nullptr);
    ASSERT_TRUE(error);
    EXPECT_TRUE(y_error_matches(error.get(), Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_INTERNAL));
  }
  YErrorHolder error;
  EXPECT_EQ(y_resource_load("/nonexistent/bundle", error.out()), nullptr);
  EXPECT_TRUE(error && error->domain == Y_FILE_ERROR);
  EXPECT_TRUE(open(good));
}

TEST(ResourceFacility, LookupsInfoAndChildren) {
  for (bool compressed : {false, true}) {
    std::string big(100000, 'z');
    auto resource = open(make_bundle(
        {{"/org/app/a.txt", "alpha"}, {"/org/app/sub/b", big}, {"/org/c", ""}}, compressed));
    ASSERT_TRUE(resource);
    YResource *r = resource.get();
    EXPECT_EQ(
        text(y_resource_lookup_data(r, "/org/app/a.txt", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
        "alpha");
    EXPECT_EQ(
        text(y_resource_lookup_data(r, "/org/app/sub/b", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
        big);
    EXPECT_EQ(text(y_resource_lookup_data(r, "/org/c", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)), "");

    ysize size = 0;
    // Starts at a value that is neither 0 nor 1, so the check below fails if the call leaves it
    // unwritten.
    yuint32 flags = 99;
    EXPECT_TRUE(y_resource_get_info(r, "/org/app/sub/b", Y_RESOURCE_LOOKUP_FLAGS_NONE, &size,
                                    &flags, nullptr));
    EXPECT_EQ(size, big.size());
    EXPECT_EQ(flags, compressed ? 1u : 0u);

    // Directories, with or without the slash, are not files: data and info lookups treat them like
    // an unknown path.
    for (const char *missing : {"/org/app/", "/org/app", "/nope", "", "/"}) {
      YErrorHolder error;
      EXPECT_EQ(y_resource_lookup_data(r, missing, Y_RESOURCE_LOOKUP_FLAGS_NONE, error.out()),
                nullptr)
          << missing;
      EXPECT_TRUE(y_error_matches(error.get(), Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_NOT_FOUND));
      EXPECT_FALSE(
          y_resource_get_info(r, missing, Y_RESOURCE_LOOKUP_FLAGS_NONE, &size, &flags, nullptr));
    }

    EXPECT_EQ(strv(y_resource_enumerate_children(r, "/", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
              std::vector<std::string>{"org/"});
    EXPECT_EQ(strv(y_resource_enumerate_children(r, "/org", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
              (std::vector<std::string>{"app/", "c"}));
    EXPECT_EQ(
        strv(y_resource_enumerate_children(r, "/org/app/", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
        (std::vector<std::string>{"a.txt", "sub/"}));
    // "/org/ap" is a mere prefix of "/org/app", so a match on leading characters alone would
    // wrongly find it. The message must quote the path as the caller gave it.
    for (const char *not_dir : {"/org/app/a.txt", "/nope/", "/org/ap"}) {
      YErrorHolder error;
      EXPECT_EQ(
          y_resource_enumerate_children(r, not_dir, Y_RESOURCE_LOOKUP_FLAGS_NONE, error.out()),
          nullptr);
      EXPECT_TRUE(y_error_matches(error.get(), Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_NOT_FOUND));
      EXPECT_NE(std::string(error->message).find(not_dir), std::string::npos);
    }
  }
}

TEST(ResourceFacility, DataOutlivesTheResource) {
  // Declared outside the block so that it survives the resource, whose reference goes at the
  // closing brace. The bytes must then keep their storage alive by themselves.
  YBytes *data = nullptr;
  {
    auto resource = open(make_bundle({{"/keep", "still here"}}));
    data = y_resource_lookup_data(resource.get(), "/keep", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  }
  EXPECT_EQ(text(data), "still here");

  // A loaded file stays mapped for as long as data taken from it lives.
  cli::TempDir dir;
  cli::write_file(dir.file("b.yresource"), make_bundle({{"/mapped", "from the file"}}));
  YResource *loaded = y_resource_load(dir.file("b.yresource").c_str(), nullptr);
  ASSERT_NE(loaded, nullptr);
  data = y_resource_lookup_data(loaded, "/mapped", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  y_resource_unref(loaded);
  EXPECT_EQ(text(data), "from the file");
}

TEST(ResourceFacility, LoadRefusesFilesThatAreNoBundles) {
  cli::TempDir dir;
  cli::write_file(dir.file("empty"), "");
  cli::write_file(dir.file("text"), "not a bundle at all, just text of some length\n");
  // Both files can be read, so it is their content that is refused, in the resource domain. The
  // directory further down cannot be read as a file and gives a file error.
  for (const std::string name : {"empty", "text"}) {
    YErrorHolder error;
    EXPECT_EQ(y_resource_load(dir.file(name).c_str(), error.out()), nullptr);
    EXPECT_TRUE(y_error_matches(error.get(), Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_INTERNAL)) << name;
  }
  YErrorHolder error;
  EXPECT_EQ(y_resource_load(dir.path().c_str(), error.out()), nullptr);
  EXPECT_TRUE(error && error->domain == Y_FILE_ERROR);
}

// A listing keeps only plain names: none with a NUL, none with a slash but
// at its end. Names of every length up to past two words are damaged at
// every place, since the check reads short names by byte and long ones by
// word.
TEST(ResourceFacility, ListingsSkipNamesWithNulsAndInnerSlashes) {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> names;
  for (std::size_t length = 2; length <= 19; length++) {
    // Each length has its own fill letter: length 2 gives "Qc", length 3 "Qdd", and length 19 a
    // "Q" with eighteen "t". No name is then part of another, so a search finds its one place in
    // the bundle.
    names.push_back("Q" + std::string(length - 1, static_cast<char>('a' + length)));
    files.emplace_back("/d/" + names.back(), "x");
  }
  const std::string bundle = make_bundle(files);
  auto listing = [](const std::string &bytes) {
    return strv(y_resource_enumerate_children(open(bytes).get(), "/d/",
                                              Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  };
  ASSERT_EQ(listing(bundle), names);
  for (const std::string &name : names) {
    std::size_t at = bundle.find(name);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bundle.find(name, at + 1), std::string::npos) << name;
    for (std::size_t k = 0; k < name.size(); k++)
      for (char bad : {'\0', '/'}) {
        std::string damaged = bundle;
        // One byte is overwritten in place, so the bundle keeps its length and layout and the name
        // alone is damaged.
        damaged[at + k] = bad;
        std::string patched = name;
        patched[k] = bad;
        std::vector<std::string> expected;
        for (const std::string &other : names)
          if (other != name) expected.push_back(other);
        // A slash in the last place is the one damage a name survives: "Qc" turns into "Q/", which
        // reads as a directory. "Qdd" with a slash at index 1 is "Q/d" and drops out.
        bool plain = bad == '/' && k == name.size() - 1;
        // `name` refers into `names`, so the pointer difference is its index, and the patched name
        // goes back to the position it held.
        if (plain) expected.insert(expected.begin() + (&name - names.data()), patched);
        EXPECT_EQ(listing(damaged), expected) << name << " with " << int(bad) << " at " << k;
      }
  }
}

// A damaged list that names one child twice lists it once, whether the
// names are shorter than a word or first differ past one.
TEST(ResourceFacility, ListingsNameEachChildOnce) {
  for (std::string name : {"x1", "a-long-name-1", "a-longer-name-of-24-b-1"}) {
    std::string other = name;
    // For "x1" the bundle holds "x1" and "x2"; setting that final "2" to "1" gives two children of
    // one name. In the longest name the changed byte is at index 22.
    other.back() = '2';
    std::string damaged = make_bundle({{"/d/" + name, "1"}, {"/d/" + other, "2"}});
    std::size_t at = damaged.find(other);
    ASSERT_NE(at, std::string::npos);
    damaged[at + other.size() - 1] = '1';
    EXPECT_EQ(strv(y_resource_enumerate_children(open(damaged).get(), "/d/",
                                                 Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
              std::vector<std::string>{name});
  }
}

TEST(ResourceFacility, RegisteredListOverlaysInOrder) {
  auto first = open(make_bundle({{"/a/x", "first"}, {"/shared/1", "1"}}));
  auto second = open(make_bundle({{"/a/x", "second"}, {"/shared/2", "2"}, {"/b/y", "y"}}));
  // The registered list belongs to the process, so both resources must be unregistered before the
  // end or other tests would see them.
  y_resources_register(first.get());
  y_resources_register(second.get());
  EXPECT_EQ(text(y_resources_lookup_data("/a/x", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)), "first");
  EXPECT_EQ(text(y_resources_lookup_data("/b/y", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)), "y");
  EXPECT_EQ(strv(y_resources_enumerate_children("/shared/", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
            (std::vector<std::string>{"1", "2"}));
  // Listings merge: the first resource gives "a/" and "shared/", and the second adds only "b/",
  // since names already seen are not repeated.
  EXPECT_EQ(strv(y_resources_enumerate_children("/", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
            (std::vector<std::string>{"a/", "shared/", "b/"}));
  ysize size = 0;
  EXPECT_TRUE(y_resources_get_info("/b/y", Y_RESOURCE_LOOKUP_FLAGS_NONE, &size, nullptr, nullptr));
  EXPECT_EQ(size, 1u);

  y_resources_unregister(first.get());
  // Once the first resource is gone the second's copy shows through: it was hidden, not replaced.
  EXPECT_EQ(text(y_resources_lookup_data("/a/x", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)), "second");
  y_resources_unregister(second.get());
  YErrorHolder error;
  EXPECT_EQ(y_resources_lookup_data("/a/x", Y_RESOURCE_LOOKUP_FLAGS_NONE, error.out()), nullptr);
  EXPECT_TRUE(y_error_matches(error.get(), Y_RESOURCE_ERROR, Y_RESOURCE_ERROR_NOT_FOUND));
  EXPECT_EQ(y_resources_enumerate_children("/shared", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr),
            nullptr);
}

TEST(ResourceFacility, StaticResources) {
  std::string bundle = make_bundle({{"/static/file", "embedded"}});
  // Embedded arrays are 8-aligned; so is malloc'd memory.
  auto *data = static_cast<yuint8 *>(malloc(bundle.size()));
  memcpy(data, bundle.data(), bundle.size());
  // The struct is given a pointer to the bytes, so `data` is freed only at the very end, after the
  // last fini.
  YStaticResource res = {data, bundle.size(), nullptr, nullptr, nullptr};

  // The accessor works before (and without) registration.
  YResource *direct = y_static_resource_get_resource(&res);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(y_static_resource_get_resource(&res), direct);
  EXPECT_EQ(y_resources_lookup_data("/static/file", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr),
            nullptr);

  y_static_resource_init(&res);
  y_static_resource_init(&res);  // registers once
  EXPECT_EQ(text(y_resources_lookup_data("/static/file", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)),
            "embedded");
  // One fini undoes two inits. Had the second init registered the resource again, an entry would
  // be left and the lookup would still find the file.
  y_static_resource_fini(&res);
  EXPECT_EQ(y_resources_lookup_data("/static/file", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr),
            nullptr);
  EXPECT_EQ(res.resource, nullptr);
  y_static_resource_fini(&res);  // nothing left to release

  // Bytes that are no bundle give no resource and register nothing.
  static const yuint8 junk[16] = {1, 2, 3};
  YStaticResource bad = {junk, sizeof junk, nullptr, nullptr, nullptr};
  y_static_resource_init(&bad);
  EXPECT_EQ(y_static_resource_get_resource(&bad), nullptr);
  y_static_resource_fini(&bad);
  free(data);
}

TEST(ResourceFacility, ConcurrentLookupsWhileRegistering) {
  // Stays registered for the whole loop, so a reader must get "A" however the list changes around
  // it. It is compressed, so the reader threads also inflate the same entry side by side.
  auto resource = open(make_bundle({{"/t/a", "A"}}, true));
  auto other = open(make_bundle({{"/t/b", "B"}}));
  y_resources_register(resource.get());
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; i++)
    readers.emplace_back([&] {
      while (!stop) {
        if (text(y_resources_lookup_data("/t/a", Y_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) != "A")
          wrong++;
      }
    });
  // `other` holds just "/t/b", so its coming and going changes the list but not the right answer
  // for "/t/a".
  for (int i = 0; i < 2000; i++) {
    y_resources_register(other.get());
    y_resources_unregister(other.get());
  }
  // Set before joining, since the readers loop until they see it. The joins come before `resource`
  // is unregistered, or a late lookup would give "(none)" and count as wrong.
  stop = true;
  for (auto &t : readers) t.join();
  EXPECT_EQ(wrong, 0);
  y_resources_unregister(resource.get());
}

}  // namespace
