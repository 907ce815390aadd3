// The cheapest way to do the resource tools' zlib work, as floors for
// bench/run-resources-bench.sh:
//   zlib-floor_bench deflate FILE...  reads each file whole and compresses it
//                                     at level 9 (nothing is written)
//   zlib-floor_bench compress FILE    writes FILE's level-9 zlib stream to
//                                     standard output (the stream to inflate)
//   zlib-floor_bench inflate FILE     inflates the zlib stream in FILE to
//                                     standard output in 64 KiB steps
//   zlib-floor_bench read LIST        reads whole each file named on a line
//                                     of LIST (the floor of any bundler)
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool read_whole(const char *name, std::vector<unsigned char> &buffer) {
  int fd = open(name, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  buffer.resize(static_cast<std::size_t>(st.st_size));
  std::size_t used = 0;
  while (used < buffer.size()) {
    ssize_t n = read(fd, buffer.data() + used, buffer.size() - used);
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  close(fd);
  return used == buffer.size();
}

int deflate_files(int argc, char **argv) {
  std::vector<unsigned char> in, out;
  unsigned long total = 0;
  for (int i = 2; i < argc; i++) {
    if (!read_whole(argv[i], in)) return 1;
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    out.resize(size);
    if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 9) != Z_OK) return 1;
    total += size;
  }
  fprintf(stderr, "%lu\n", total);
  return 0;
}

int read_listed(const char *list) {
  FILE *names = fopen(list, "r");
  if (!names) return 1;
  std::vector<unsigned char> buffer;
  char line[4096];
  unsigned long total = 0;
  while (fgets(line, sizeof line, names)) {
    line[strcspn(line, "\n")] = '\0';
    if (!read_whole(line, buffer)) return 1;
    total += buffer.size();
  }
  fclose(names);
  fprintf(stderr, "%lu\n", total);
  return 0;
}

int compress_file(const char *name) {
  std::vector<unsigned char> in, out;
  if (!read_whole(name, in)) return 1;
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  out.resize(size);
  if (compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 9) != Z_OK) return 1;
  return fwrite(out.data(), 1, size, stdout) == size ? 0 : 1;
}

int inflate_file(const char *name) {
  std::vector<unsigned char> in(65536), out(65536);
  int fd = open(name, O_RDONLY);
  if (fd < 0) return 1;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return 1;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (zs.avail_in == 0) {
      ssize_t n = read(fd, in.data(), in.size());
      if (n <= 0) return 1;
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(n);
    }
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return 1;
    std::size_t n = out.size() - zs.avail_out;
    if (n && write(STDOUT_FILENO, out.data(), n) != static_cast<ssize_t>(n)) return 1;
  }
  inflateEnd(&zs);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && strcmp(argv[1], "deflate") == 0) return deflate_files(argc, argv);
  if (argc == 3 && strcmp(argv[1], "compress") == 0) return compress_file(argv[2]);
  if (argc == 3 && strcmp(argv[1], "inflate") == 0) return inflate_file(argv[2]);
  if (argc == 3 && strcmp(argv[1], "read") == 0) return read_listed(argv[2]);
  fprintf(stderr, "usage: %s deflate FILE... | compress FILE | inflate FILE\n", argv[0]);
  return 2;
}
