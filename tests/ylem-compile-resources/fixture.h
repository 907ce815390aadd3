// A temporary project directory with a resource specification and its
// files, and runs of the compiler inside it.
#pragma once

#include "cli.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace resources_test {

// A tmpfs of a few pages mounted on a directory of its own; unmounted again.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::string &dir) : dir_(dir) {
    mkdir(dir.c_str(), 0755);
    mounted_ = geteuid() == 0 && mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// Takes every free block of the file system that holds `name`.
inline void fill(const std::string &name) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, "x", 1) > 0) {
  }
  close(fd);
}

struct Project {
  cli::TempDir dir;
  cli::TempDir tmp;  // TMPDIR of the compiler, to see what it leaves behind

  void write(const std::string &name, const std::string &content) const {
    std::string path = dir.file(name);
    for (std::size_t slash = path.find('/', dir.path().size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      mkdir(path.substr(0, slash).c_str(), 0755);
    cli::write_file(path, content);
  }

  // A resource file with one <yresource> holding the given <file> lines.
  void spec(const std::string &name, const std::string &files,
            const std::string &prefix = "/org/app") const {
    write(name, "<?xml version=\"1.0\"?>\n<yresources>\n  <yresource prefix=\"" + prefix + "\">\n" +
                    files + "  </yresource>\n</yresources>\n");
  }

  cli::Result compile(const std::vector<std::string> &args,
                      std::map<std::string, std::optional<std::string>> env = {}) const {
    std::vector<std::string> argv{cli::tool("ylem-compile-resources")};
    argv.insert(argv.end(), args.begin(), args.end());
    cli::Options options;
    options.cwd = dir.path();
    options.env = std::move(env);
    options.env["TMPDIR"] = tmp.path();
    return cli::run(argv, options);
  }

  // Names in a directory (without "." and "..").
  static std::vector<std::string> list(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
      while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    return names;
  }

  // Leftover preprocessing files in the project and temporary bundles.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const auto &n : list(dir.path()))
      if (n.rfind("resource-", 0) == 0) found.push_back(n);
    for (const auto &n : list(tmp.path())) found.push_back(n);
    return found;
  }
};

}  // namespace resources_test
