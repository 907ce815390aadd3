// The key-file settings backend through its own interface: what is written
// reads back, here and in another backend on the same file; listeners hear
// of each changed key; odd files and planted links where the settings live
// are refused; another program's change is seen on the next main-loop
// iteration.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ylem/mainloop.h"
#include "ylem/ptr.h"
#include "ylem/variant.h"
#include "yio/settings-backend.h"
#include "yobject/object.h"

namespace {

namespace fs = std::filesystem;

using BackendPtr = YPtr<SettingsBackend, y_object_release<SettingsBackend>>;

class Dir {
 public:
  Dir() {
    std::string tmpl = (fs::temp_directory_path() / "ylem-keyfile-backend-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~Dir() { fs::remove_all(path_); }
  fs::path operator/(const std::string &name) const { return path_ / name; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

BackendPtr backend_on(const fs::path &file) {
  return BackendPtr(y_keyfile_settings_backend_new(file.c_str()));
}

YVariantPtr int_value(int n) { return YVariantPtr(y_variant_new_int32(n)); }

std::string read_text(SettingsBackend *backend, const std::string &key, const char *type) {
  YVariantPtr value = backend->read(key, Y_VARIANT_TYPE(type));
  return value ? y_variant_print_string(value.get(), false) : "(none)";
}

TEST(KeyfileBackend, WritesReadBackHereAndInAnotherBackend) {
  Dir dir;
  fs::path file = dir / "config/ylem/settings.ini";
  BackendPtr writer = backend_on(file);
  const char *names[] = {"one", "two", "three"};
  SettingsBackend::Changes changes = {
      {"/t/app/count", int_value(3)},
      {"/t/app/name", YVariantPtr(y_variant_new_string("a 'quoted' name"))},
      {"/t/app/child/on", YVariantPtr(y_variant_new_boolean(true))},
      {"/t/app/names", YVariantPtr(y_variant_new_strv(names, 3))},
  };
  ASSERT_TRUE(writer->write(changes));

  BackendPtr reader = backend_on(file);
  for (SettingsBackend *backend : {writer.get(), reader.get()}) {
    EXPECT_EQ(read_text(backend, "/t/app/count", "i"), "3");
    EXPECT_EQ(read_text(backend, "/t/app/name", "s"), "\"a 'quoted' name\"");
    EXPECT_EQ(read_text(backend, "/t/app/child/on", "b"), "true");
    EXPECT_EQ(read_text(backend, "/t/app/names", "as"), "['one', 'two', 'three']");
    // A stored value read as another type, and a key never written.
    EXPECT_EQ(read_text(backend, "/t/app/count", "s"), "(none)");
    EXPECT_EQ(read_text(backend, "/t/app/missing", "i"), "(none)");
  }

  // Resetting the last key of a group removes the group from the file.
  ASSERT_TRUE(writer->write({{"/t/app/child/on", YVariantPtr()}}));
  EXPECT_EQ(read_file(file).find("[/t/app/child/]"), std::string::npos) << read_file(file);
  EXPECT_EQ(read_text(writer.get(), "/t/app/child/on", "b"), "(none)");
}

TEST(KeyfileBackend, ListenersHearEachChangedKey) {
  Dir dir;
  BackendPtr backend = backend_on(dir / "settings.ini");
  std::vector<std::vector<std::string>> heard;
  unsigned long id =
      backend->add_listener([&](const std::vector<std::string> &keys) { heard.push_back(keys); });
  ASSERT_TRUE(backend->write({{"/a/x", int_value(1)}, {"/a/y", int_value(2)}}));
  // Writing what is stored already changes nothing.
  ASSERT_TRUE(backend->write({{"/a/x", int_value(1)}, {"/a/y", int_value(5)}}));
  ASSERT_TRUE(backend->write({{"/a/x", YVariantPtr()}}));
  backend->remove_listener(id);
  ASSERT_TRUE(backend->write({{"/a/y", int_value(6)}}));
  std::vector<std::vector<std::string>> expected = {{"/a/x", "/a/y"}, {"/a/y"}, {"/a/x"}};
  EXPECT_EQ(heard, expected);
}

TEST(KeyfileBackend, KeysTheFileCannotHoldAreRefused) {
  Dir dir;
  fs::path file = dir / "settings.ini";
  BackendPtr backend = backend_on(file);
  for (const char *key : {"/a[b/k", "/a]b/k", "/a/k\n", "/a\x01/k", "/a\x7f/k"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(backend->is_key_writable(key));
    EXPECT_FALSE(backend->get_writable(key));
    EXPECT_FALSE(backend->write({{key, int_value(1)}}));
  }
  EXPECT_TRUE(backend->get_writable("/a b/k"));
  EXPECT_FALSE(fs::exists(file));
}

TEST(KeyfileBackend, OddFilesWhereTheSettingsLiveAreRefused) {
  struct Case {
    const char *name;
    void (*setup)(const fs::path &file);
  } cases[] = {
      {"lock file links to a missing file",
       [](const fs::path &file) {
         fs::create_symlink(file.parent_path() / "planted", file.string() + ".lock");
       }},
      {"lock file is a FIFO",
       [](const fs::path &file) { mkfifo((file.string() + ".lock").c_str(), 0600); }},
      {"settings file is a FIFO", [](const fs::path &file) { mkfifo(file.c_str(), 0600); }},
      {"settings file is a directory", [](const fs::path &file) { fs::create_directory(file); }},
      {"settings directory is a file",
       [](const fs::path &file) {
         fs::remove_all(file.parent_path());
         std::ofstream(file.parent_path()) << "not a directory\n";
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Dir dir;
    fs::path file = dir / "ylem/settings.ini";
    fs::create_directories(file.parent_path());
    c.setup(file);
    BackendPtr backend = backend_on(file);
    EXPECT_TRUE(backend->is_key_writable("/a/k"));
    EXPECT_FALSE(backend->get_writable("/a/k"));
    EXPECT_FALSE(backend->write({{"/a/k", int_value(1)}}));
    // Reading does not block on a FIFO and finds nothing.
    EXPECT_EQ(read_text(backend.get(), "/a/k", "i"), "(none)");
    EXPECT_FALSE(fs::exists(dir / "ylem/planted"));
  }
}

// Rewriting a file that does not parse with only the new key would lose
// every other value in it: the write fails and the file stays as it was.
TEST(KeyfileBackend, DamagedFileIsLeftAsItWas) {
  Dir dir;
  fs::path file = dir / "settings.ini";
  std::ofstream(file) << "[unterminated\n";
  BackendPtr backend = backend_on(file);
  EXPECT_EQ(read_text(backend.get(), "/a/k", "i"), "(none)");
  EXPECT_TRUE(backend->check_readable(nullptr)) << "damaged is not unreadable";
  EXPECT_FALSE(backend->write({{"/a/k", int_value(4)}}));
  EXPECT_EQ(read_file(file), "[unterminated\n");
  EXPECT_FALSE(fs::exists(dir / "settings.ini.damaged"));
}

// Settings are private: a new file is 0600 whatever the umask, an existing
// one keeps its mode.
TEST(KeyfileBackend, NewFileIsPrivateWhateverTheUmask) {
  Dir dir;
  fs::path file = dir / "settings.ini";
  mode_t old = umask(0);
  BackendPtr backend = backend_on(file);
  bool written = backend->write({{"/a/k", int_value(1)}});
  umask(old);
  ASSERT_TRUE(written);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(backend->write({{"/a/k", int_value(2)}}));
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(KeyfileBackend, AnotherWritersChangeIsSeenOnTheNextIteration) {
  Dir dir;
  fs::path file = dir / "settings.ini";
  BackendPtr mine = backend_on(file);
  BackendPtr theirs = backend_on(file);
  ASSERT_TRUE(theirs->write({{"/a/k", int_value(1)}}));
  EXPECT_EQ(read_text(mine.get(), "/a/k", "i"), "1");
  ASSERT_TRUE(theirs->write({{"/a/k", int_value(2)}}));
  // Within one iteration the file is looked at once.
  EXPECT_EQ(read_text(mine.get(), "/a/k", "i"), "1");
  y_main_context_iteration(nullptr, false);
  EXPECT_EQ(read_text(mine.get(), "/a/k", "i"), "2");
  // Writing re-reads the file under the lock, so nothing of theirs is lost.
  ASSERT_TRUE(theirs->write({{"/a/other", int_value(7)}}));
  ASSERT_TRUE(mine->write({{"/a/k", int_value(3)}}));
  EXPECT_EQ(read_text(mine.get(), "/a/other", "i"), "7");
}

// Another writer's change is announced once, even when a read brought it in
// before the watch did, and a write of our own that follows does not hide it.
TEST(KeyfileBackend, EveryChangeIsAnnouncedOnce) {
  Dir dir;
  fs::path file = dir / "settings.ini";
  BackendPtr mine = backend_on(file);
  BackendPtr theirs = backend_on(file);
  std::vector<std::string> heard;
  unsigned long id = mine->add_listener([&](const std::vector<std::string> &keys) {
    heard.insert(heard.end(), keys.begin(), keys.end());
  });
  auto settle = [] {
    for (int i = 0; i < 20; i++) y_main_context_iteration(nullptr, false);
  };
  settle();  // the watch is set up
  ASSERT_TRUE(theirs->write({{"/a/k", int_value(1)}}));
  y_main_context_iteration(nullptr, false);  // a new iteration: the read looks again
  EXPECT_EQ(read_text(mine.get(), "/a/k", "i"), "1");
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{"/a/k"});

  ASSERT_TRUE(theirs->write({{"/a/j", int_value(2)}}));
  y_main_context_iteration(nullptr, false);
  EXPECT_EQ(read_text(mine.get(), "/a/j", "i"), "2");
  ASSERT_TRUE(mine->write({{"/a/m", int_value(3)}}));
  settle();
  EXPECT_EQ(heard, (std::vector<std::string>{"/a/k", "/a/j", "/a/m"}));
  mine->remove_listener(id);
}

TEST(KeyfileBackend, WritesKeepTheFileAsItWasAroundTheChange) {
  Dir dir;
  fs::path file = dir / "settings.ini";
  std::ofstream(file) << "# kept\n[/a/]\n# above x\nx=1\ny=2\n\n[/b/]\nz=3\n";
  BackendPtr mine = backend_on(file);
  BackendPtr theirs = backend_on(file);
  std::vector<std::vector<std::string>> heard;
  mine->add_listener([&](const std::vector<std::string> &keys) { heard.push_back(keys); });
  EXPECT_EQ(read_text(mine.get(), "/a/x", "i"), "1");

  // Resetting every key of a group drops the group; comments and the order
  // of the rest stay.
  ASSERT_TRUE(
      mine->write({{"/a/x", YVariantPtr()}, {"/a/y", YVariantPtr()}, {"/b/w", int_value(4)}}));
  EXPECT_EQ(read_file(file), "# kept\n\n[/b/]\nz=3\nw=4\n");
  EXPECT_EQ(read_text(mine.get(), "/a/x", "i"), "(none)");
  EXPECT_EQ(read_text(mine.get(), "/b/w", "i"), "4");

  // Another program's change since our last look is kept and reported with
  // ours, in order.
  ASSERT_TRUE(theirs->write({{"/b/z", int_value(5)}}));
  ASSERT_TRUE(mine->write({{"/a/x", int_value(6)}}));
  EXPECT_EQ(read_file(file), "# kept\n\n[/b/]\nz=5\nw=4\n\n[/a/]\nx=6\n");
  std::vector<std::vector<std::string>> expected = {{"/a/x", "/a/y", "/b/w"}, {"/a/x", "/b/z"}};
  EXPECT_EQ(heard, expected);

  // Resetting a key that is not stored leaves the file alone.
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  ASSERT_TRUE(mine->write({{"/a/missing", YVariantPtr()}, {"/c/missing", YVariantPtr()}}));
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

}  // namespace
