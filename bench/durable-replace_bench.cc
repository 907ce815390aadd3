// The floor of a settings write: one durable replace of a file with its own
// bytes, as a store does it (write a temporary beside it, fsync it, rename
// it over the file, fsync the directory), and nothing else.
//   durable-replace_bench FILE
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool write_all(int fd, const std::string &data) {
  for (size_t done = 0; done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::string path = argv[1], data;
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  char buffer[65536];
  for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
  close(in);
  std::string tmp = path + ".XXXXXX";
  int out = mkstemp(tmp.data());
  if (out < 0 || !write_all(out, data) || fsync(out) != 0 || close(out) != 0 ||
      rename(tmp.c_str(), path.c_str()) != 0)
    return 1;
  std::string dir = path.substr(0, path.rfind('/') + 1);
  int d = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0 || fsync(d) != 0) return 1;
  close(d);
  return 0;
}
