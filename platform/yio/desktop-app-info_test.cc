// Tests of desktop-file applications: lookup order across the XDG
// directories and the entries read from each file.
#include "yio/desktop-app-info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A user data directory and two system ones, made the XDG directories for
// the test and restored afterwards.
class DesktopAppInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/desktop-app-info-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // The old values are saved before being overwritten; nullopt records a variable that was
    // unset, as opposed to one that was empty.
    for (const char *v : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
      const char *old = getenv(v);
      saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("XDG_DATA_HOME", (root + "/user").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/sys1:" + root + "/sys2").c_str(), 1);
  }
  void TearDown() override {
    for (auto &[name, value] : saved) {
      // A variable that was unset is removed again, because an empty value is not the same as
      // none.
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    fs::remove_all(root);
  }

  // Creates missing parent directories. The temporary stream closes at the end of its statement,
  // so the content is on file when the test goes on.
  void write(const std::string &relative, const std::string &content) {
    fs::path path = fs::path(root) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }

  // A minimal entry that is accepted as it stands; extra lines land in the same group unless they
  // open another.
  static std::string entry(const std::string &extra) {
    return "[Desktop Entry]\nType=Application\nName=App\nExec=app\n" + extra;
  }

  std::vector<std::string> all_ids() {
    std::vector<std::string> ids;
    // Each listed object is a new reference and is released once its id has been copied.
    for (YAppInfo *info : y_app_info_get_all()) {
      EXPECT_TRUE(Y_IS_DESKTOP_APP_INFO(info));
      ids.push_back(y_app_info_get_id(info));
      y_object_unref(info);
    }
    return ids;
  }

  std::string root;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Nothing has been created below the root, so this also shows that directories are listed whether
// or not they exist.
TEST_F(DesktopAppInfoTest, SearchDirectoriesUserFirst) {
  std::vector<std::string> dirs = y_desktop_app_info_get_search_dirs();
  EXPECT_EQ(dirs,
            (std::vector<std::string>{root + "/user/applications", root + "/sys1/applications",
                                      root + "/sys2/applications"}));
}

// The user directory yields m; notes.txt has the wrong suffix and ".desktop" has no name before
// it. sys1 adds b and z, then its subdirectory gives kde-tool. sys2 adds only a, since b is
// already taken.
TEST_F(DesktopAppInfoTest, ListsEachIdOnceInSearchOrder) {
  write("sys2/applications/b.desktop", entry(""));
  write("sys2/applications/a.desktop", entry(""));
  write("sys1/applications/z.desktop", entry(""));
  write("sys1/applications/kde/tool.desktop", entry(""));
  write("sys1/applications/b.desktop", entry(""));
  write("user/applications/m.desktop", entry(""));
  write("user/applications/notes.txt", "not a desktop file");
  write("user/applications/.desktop", entry(""));
  EXPECT_EQ(all_ids(), (std::vector<std::string>{"m.desktop", "b.desktop", "z.desktop",
                                                 "kde-tool.desktop", "a.desktop"}));
  YDesktopAppInfo *b = y_desktop_app_info_new("b.desktop");
  ASSERT_NE(b, nullptr);
  // The path shows which of the two b.desktop files was chosen: sys1 precedes sys2.
  EXPECT_EQ(std::string(y_desktop_app_info_get_filename(b)), root + "/sys1/applications/b.desktop");
  y_object_unref(b);
  YDesktopAppInfo *tool = y_desktop_app_info_new("kde-tool.desktop");
  ASSERT_NE(tool, nullptr);
  y_object_unref(tool);
}

// Two forms of shadowing: the viewer's user file replaces the system one, and the hidden user file
// removes the other application altogether.
TEST_F(DesktopAppInfoTest, UserFileShadowsSystemFile) {
  write("sys1/applications/org.example.viewer.desktop", entry("DBusActivatable=true\n"));
  write("user/applications/org.example.viewer.desktop", entry("DBusActivatable=false\n"));
  write("sys1/applications/org.example.gone.desktop", entry(""));
  write("user/applications/org.example.gone.desktop", entry("Hidden=true\n"));
  EXPECT_EQ(all_ids(), std::vector<std::string>{"org.example.viewer.desktop"});
  YDesktopAppInfo *info = y_desktop_app_info_new("org.example.viewer.desktop");
  ASSERT_NE(info, nullptr);
  // The system file says true, so false proves that the user's file was read.
  EXPECT_FALSE(y_desktop_app_info_get_boolean(info, "DBusActivatable"));
  y_object_unref(info);
  // Lookup by id must not fall back to the visible system file.
  EXPECT_EQ(y_desktop_app_info_new("org.example.gone.desktop"), nullptr);
}

// One file for each reason to accept or reject an entry. Lookup by id and the full listing are
// both checked, as they must agree.
TEST_F(DesktopAppInfoTest, OnlyInstalledApplications) {
  struct Case {
    const char *id;
    std::string content;
    bool listed;
  } cases[] = {
      {"app.desktop", entry(""), true},
      {"link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n", false},
      {"nogroup.desktop", "[Other]\nType=Application\n", false},
      {"broken.desktop", "this is not a key file\n", false},
      {"hidden.desktop", entry("Hidden=true\n"), false},
      {"tryexec-missing.desktop", entry("TryExec=/nonexistent/program\n"), false},
      {"tryexec-present.desktop", entry("TryExec=/bin/sh\n"), true},
  };
  for (const Case &c : cases) write(std::string("sys1/applications/") + c.id, c.content);
  for (const Case &c : cases) {
    YDesktopAppInfo *info = y_desktop_app_info_new(c.id);
    EXPECT_EQ(info != nullptr, c.listed) << c.id;
    if (info) y_object_unref(info);
  }
  EXPECT_EQ(all_ids(), (std::vector<std::string>{"app.desktop", "tryexec-present.desktop"}));
  EXPECT_EQ(y_desktop_app_info_new("missing.desktop"), nullptr);
  // This would lead to an existing file if it were treated as a path, but ids are only compared.
  EXPECT_EQ(y_desktop_app_info_new("../sys1/applications/app.desktop"), nullptr);
}

TEST_F(DesktopAppInfoTest, BooleansAndActions) {
  // The action list holds an empty item and an escaped separator; the C++ "\\;" is written to the
  // file as "\;".
  write("user/applications/x.desktop",
        entry("DBusActivatable=true\nTerminal=nonsense\nActions=new-window;quit;;open\\;file;\n"
              "[Desktop Action quit]\nName=Quit\n"));
  write("user/applications/y.desktop", entry(""));
  YDesktopAppInfo *x = y_desktop_app_info_new("x.desktop");
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(y_desktop_app_info_get_boolean(x, "DBusActivatable"));
  // A value that is not a boolean reads as false, as does the missing key on the next line.
  EXPECT_FALSE(y_desktop_app_info_get_boolean(x, "Terminal"));
  EXPECT_FALSE(y_desktop_app_info_get_boolean(x, "NoDisplay"));
  std::vector<std::string> actions;
  for (const char *const *a = y_desktop_app_info_list_actions(x); *a; a++) actions.push_back(*a);
  // The empty item is gone, the escaped semicolon is part of the name, and the order is that of
  // the file. Only "quit" has a group of its own, so actions are listed without one.
  EXPECT_EQ(actions, (std::vector<std::string>{"new-window", "quit", "open;file"}));
  char *name = y_desktop_app_info_get_string(x, "Name");
  EXPECT_STREQ(name, "App");
  free(name);
  y_object_unref(x);

  YDesktopAppInfo *y = y_desktop_app_info_new("y.desktop");
  ASSERT_NE(y, nullptr);
  // Without an Actions key the list is empty but not null.
  EXPECT_EQ(*y_desktop_app_info_list_actions(y), nullptr);
  y_object_unref(y);
}

// The walk enters applications, then sub, where loop leads back to the device and inode of
// applications. That is already visited, so the file appears once and no "sub-loop-" id arises.
TEST_F(DesktopAppInfoTest, DirectoryLinkLoopsEndTheWalk) {
  write("user/applications/sub/a.desktop", entry(""));
  fs::create_directory_symlink(root + "/user/applications", root + "/user/applications/sub/loop");
  EXPECT_EQ(all_ids(), std::vector<std::string>{"sub-a.desktop"});
}

// The file lies outside the search directories, so it can be opened by path only.
TEST_F(DesktopAppInfoTest, FromFilename) {
  write("elsewhere/org.example.x.desktop", entry("Actions=a\n"));
  YDesktopAppInfo *info =
      y_desktop_app_info_new_from_filename((root + "/elsewhere/org.example.x.desktop").c_str());
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(y_app_info_get_id(info), "org.example.x.desktop");
  y_object_unref(info);
  // A file that does not exist gives null.
  EXPECT_EQ(y_desktop_app_info_new_from_filename((root + "/none.desktop").c_str()), nullptr);
}

TEST_F(DesktopAppInfoTest, ListedApplicationsReadTheirFileWhenAsked) {
  write("sys1/applications/a.desktop",
        entry("DBusActivatable=true\nActions=one;\n[Desktop Action one]\nName=One\n"));
  std::vector<YAppInfo *> all = y_app_info_get_all();
  ASSERT_EQ(all.size(), 1u);
  YDesktopAppInfo *info = y_desktop_app_info_cast(all[0]);
  ASSERT_NE(info, nullptr);
  // The listing's question is answered from the record; anything else from
  // the file as it is when first asked.
  write("sys1/applications/a.desktop",
        entry("Comment=later\nDBusActivatable=false\nActions=two;three;\n"));
  EXPECT_TRUE(y_desktop_app_info_get_boolean(info, "DBusActivatable"));
  char *comment = y_desktop_app_info_get_string(info, "Comment");
  EXPECT_STREQ(comment, "later");
  y_free(comment);
  const char *const *actions = y_desktop_app_info_list_actions(info);
  ASSERT_NE(actions[0], nullptr);
  EXPECT_STREQ(actions[0], "two");
  EXPECT_STREQ(actions[1], "three");
  EXPECT_EQ(actions[2], nullptr);
  y_object_unref(all[0]);
}

}  // namespace
