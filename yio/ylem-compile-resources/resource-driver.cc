// One run of the resource compiler: choosing the output, reading the
// resource file and writing the bundle, the source, the header or the
// dependency list.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "ylem/atomicfile.h"
#include "ylem/environ.h"
#include "ylem/error.h"
#include "ylem/fd.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/output.h"
#include "ylem/path.h"
#include "ylem/ptr.h"
#include "ylem/strfuncs.h"
#include "yio/resource-file.h"
#include "yio/yio.h"
#include "resource-compiler.h"
#include "resource-spill.h"

namespace {

// Carries one run from request to exit status: picks the output name, has the resource file
// parsed, then prints the dependency list or writes a bundle, a C source or a header. Source mode
// takes a detour, writing the bundle to a temporary file and mapping it back to get the bytes to
// embed. Generated text goes through write_text, which commits the output after the whole stream
// has been checked. The parser reads its settings from globals that RunSettings fills, so that
// object must exist before parsing starts. This constant is true on a big-endian host, where the
// bundle writer is asked to swap bytes.
constexpr bool kByteswap = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// A set variable wins and is taken as it stands, without a check that the program exists. The
// caller owns the returned string; null means that neither way gave a program.
char *locate_program(const char *variable, const char *program) {
  if (const char *value = y_getenv(variable)) return y_strdup(value);
  return y_find_program_in_path(program);
}

// The temporary bundle of source mode is removed however the run ends.
struct TempBundle {
  YCharPtr name;
  ~TempBundle() {
    if (name) y_unlink(name.get());
  }
};

// Compares device and inode, so two spellings of a path or a link to the file count as the same.
// If either file is missing the answer is false, which lets a target that does not exist yet
// through.
bool same_file(const char *a, const char *b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Keeps the directory and swaps suffixes: "a/foo.yresource.xml" gives "a/foo.yresource", or
// "a/foo.c" in source mode, and plain "a/foo.xml" gives "a/foo.yresource".
std::string derive_target(const char *srcfile, bool generate_source) {
  std::string dir = y_path_dirname(srcfile);
  YCharPtr base_c(y_path_get_basename(srcfile));
  std::string base = base_c.get();
  if (base.ends_with(".xml")) base.resize(base.size() - 4);
  if (generate_source) {
    if (base.ends_with(".yresource")) base.resize(base.size() - 10);
    base += ".c";
  } else if (!base.ends_with(".yresource")) {
    base += ".yresource";
  }
  YCharPtr joined(y_build_filename(dir.c_str(), base.c_str(), nullptr));
  return joined.get();
}

// Writes generated text into `file` through stdio and checks every byte of it.
template <typename Write>
bool write_text(YAtomicFile &file, Write write, YError **error) {
  // The stream gets a duplicate descriptor, because fclose closes the one it holds and `file`
  // still needs its own for the commit.
  Fd fd(dup(file.fd()));
  FILE *stream = fd ? fdopen(fd.get(), "w") : nullptr;
  if (!stream) {
    file.set_write_error(errno, error);
    return false;
  }
  fd.release();  // the stream's now
  write(stream);
  bool ok = fflush(stream) == 0 && !ferror(stream);
  // A stream can have its error flag set while errno is zero; EIO then stands in, so that a
  // failure is not reported with code 0.
  int err = ok ? 0 : (errno ? errno : EIO);
  // Closing can fail too, and its error is taken if no earlier one was found. Both checks come
  // before the commit, so failed text is not committed.
  if (fclose(stream) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    file.set_write_error(err, error);
    return false;
  }
  return file.commit(error);
}

// Opens the output; on failure the run ends with the fixed message.
bool open_output(YAtomicFile &file, const std::string &target) {
  YErrorHolder error;
  if (file.open(target.c_str(), -1, error.out())) return true;
  y_printerr("can't write to file %s", target.c_str());
  return false;
}

int report(YError *error) {
  y_printerr("%s\n", error->message);
  return 1;
}

// The process-wide settings the reader uses point into one run's request
// and are cleared when the run ends.
struct RunSettings {
  RunSettings(ResourceCompileRequest &request, char *xml, char *pixdata) {
    sourcedirs = request.sourcedirs ? &*request.sourcedirs : nullptr;
    xmllint = xml;
    rastkit_pixdata = pixdata;
  }
  ~RunSettings() {
    sourcedirs = nullptr;
    xmllint = nullptr;
    rastkit_pixdata = nullptr;
  }
};

}  // namespace

int compile_resources(ResourceCompileRequest request) {
  const char *srcfile = request.srcfile.c_str();
  const char *linkage = request.internal ? "Y_GNUC_INTERNAL" : "extern";

  YCharPtr owned_xmllint(locate_program("XMLLINT", "xmllint"));
  if (!owned_xmllint)
    y_printerr("XMLLINT not set and xmllint not found in path; skipping xml preprocessing.\n");
  YCharPtr owned_pixdata(locate_program("RASTKIT_PIXDATA", "rastkit-pixdata"));
  // Declared after the two owned strings, so it is destroyed first and the globals are cleared
  // before the strings they point to are freed.
  RunSettings settings(request, owned_xmllint.get(), owned_pixdata.get());

  bool generate_source = request.generate_source;
  bool generate_header = request.generate_header;
  std::string target;
  if (!request.target) {
    target = derive_target(srcfile, generate_source);
    // A resource file named like a bundle would be written over by its own
    // output; nothing is written when only the dependency list is asked for.
    if (same_file(target.c_str(), srcfile) && (!request.generate_dependencies || generate_header)) {
      y_printerr(_("The output file would replace the resource file %s; name another with "
                   "--target\n"),
                 srcfile);
      return 1;
    }
  } else {
    target = *request.target;
    // The suffix decides in automatic mode, and just for a target named in the request. With any
    // other suffix the flags stay as they were, which normally means a plain bundle.
    if (request.generate_automatic) {
      if (target.ends_with(".c"))
        generate_source = true;
      else if (target.ends_with(".h"))
        generate_header = true;
    }
  }

  YErrorHolder error;
  // Must outlive the write of the bundle: the parsed table holds offsets into the spill, not the
  // values themselves.
  ResourceSpill spill;
  if (!request.generate_dependencies && !spill.open(target, error.out()))
    return report(error.get());

  // A null spill makes the parser return `files`, which the dependency branch reads; otherwise it
  // returns `table`, which the bundle writer needs.
  ParsedResources parsed =
      parse_resource_file(srcfile, request.generate_dependencies ? nullptr : &spill);
  if (!parsed.ok) return 1;

  TempBundle temp_bundle;
  std::optional<std::string> binary_target;
  std::optional<std::string> c_name = request.c_name;

  if (request.generate_dependencies) {
    for (const auto &[path, data] : parsed.files->entries)
      fprintf(stdout, "%s\n", data.filename.c_str());
  } else if (generate_source || generate_header) {
    if (generate_source) {
      char *name = nullptr;
      Fd fd(y_file_open_tmp(nullptr, &name, nullptr));  // only its name is used
      // temp_bundle takes the name before the check, so the returns from here on free it and
      // remove the file.
      temp_bundle.name.reset(name);
      if (!fd) {
        y_printerr("Can't open temp file\n");
        return 1;
      }
      binary_target = name;
    }
    if (!c_name) c_name = derive_c_name(srcfile);
  } else {
    binary_target = target;
  }

  std::string c_name_no_underscores;
  if (c_name) {
    // "__foo" gives "foo"; a name made up of underscores leaves the string empty. The result goes
    // into the section name.
    std::size_t skip = c_name->find_first_not_of('_');
    if (skip != std::string::npos) c_name_no_underscores = c_name->substr(skip);
  }

  // In header mode binary_target stays unset, so the resource file is read and checked but no
  // bundle is written.
  if (binary_target && !yvdb_table_write_with_source(parsed.table.get(), binary_target->c_str(),
                                                     kByteswap, spill.source(), error.out()))
    return report(error.get());

  if (generate_header) {
    // Dependency mode reaches this point without a derived name.
    if (!c_name) c_name = derive_c_name(srcfile);
    YAtomicFile file;
    if (!open_output(file, target)) return 1;
    auto header = [&](FILE *out) {
      write_resource_header(out, c_name->c_str(), linkage, request.manual_register);
    };
    if (!write_text(file, header, error.out())) return report(error.get());
  } else if (generate_source) {
    YPtr<YBytes, y_bytes_unref> bundle;
    if (binary_target) bundle.reset(y_resource_map_file(binary_target->c_str(), nullptr));
    if (!bundle) {
      y_printerr("can't read back temporary file");
      return 1;
    }
    y_unlink(binary_target->c_str());
    ysize size = 0;
    // Points into `bundle`, which has to stay alive until write_text has run the lambda below.
    const auto *bytes = static_cast<const unsigned char *>(y_bytes_get_data(bundle.get(), &size));
    YAtomicFile file;
    if (!open_output(file, target)) return 1;
    auto source = [&](FILE *out) {
      write_resource_source(out, bytes, size, c_name->c_str(), c_name_no_underscores.c_str(),
                            linkage, request.manual_register);
    };
    if (!write_text(file, source, error.out())) return report(error.get());
  }
  return y_exit_status_checked(0);
}
