// Reading a resource specification: its element grammar, locating the files
// it names, preprocessing them through external programs and compressing
// them into the spill; then the bundle table built from the result.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "ylem/error.h"
#include "ylem/fd.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/markup.h"
#include "ylem/path.h"
#include "ylem/strfuncs.h"
#include "ylem/subprocess.h"
#include "ylem/variant.h"
#include "resource-compiler.h"
#include "resource-spill.h"
#include "yio/resource-zlib.h"
#include "yio/resource-file.h"

// Turns a resource specification into a file map or a bundle table. The markup parser calls three
// handlers that share one ParseState: start_element checks the nesting and stores the attributes,
// text collects the file name, and end_element hands the finished element to finish_file. That
// builds the resource path, locates the file and, when there is a spill, lets process_file run the
// external programs, compress the content and append it. The first error ends the parse with an
// empty result. These globals must be set before parsing, as finish_file and process_file read
// them.
std::vector<std::string> *sourcedirs = nullptr;
char *xmllint = nullptr;
char *rastkit_pixdata = nullptr;

namespace {

// Lives for one parse. It borrows `table` and `spill` but owns the raw pointers below, and the
// destructor frees whatever a parse that stopped inside an element left behind.
struct ParseState {
  FileMap *table = nullptr;
  ResourceSpill *spill = nullptr;  // null: only the file map is made
  // Kept from one file to the next.
  YResourceFileBuffer read_buffer;
  YResourceDeflater deflater;
  char *prefix = nullptr;
  char *alias = nullptr;
  yboolean compressed = FALSE;
  char *preproc_options = nullptr;
  // Non-null just between the start and end of a file element; the text handler uses that to tell
  // a file name from stray text.
  std::string *string = nullptr;

  ~ParseState() {
    free(prefix);
    free(alias);
    free(preproc_options);
    delete string;
  }
};

// Drops what belongs to a single file element. The prefix stays, since later files in the same
// group share it. The pointers must go back to null: the destructor frees them again, and
// finish_file takes a non-null alias as one given for the current file.
void clear_file_state(ParseState *state) {
  free(state->alias);
  state->alias = nullptr;
  free(state->preproc_options);
  state->preproc_options = nullptr;
  delete state->string;
  state->string = nullptr;
}

// Translates errno into the library's error codes; EACCES and EPERM share one, and values not
// listed become the general failure.
YIOErrorEnum io_error_from_errno(int err_no) {
  switch (err_no) {
    case ENOENT: return Y_IO_ERROR_NOT_FOUND;
    case EEXIST: return Y_IO_ERROR_EXISTS;
    case EISDIR: return Y_IO_ERROR_IS_DIRECTORY;
    case ENOTDIR: return Y_IO_ERROR_NOT_DIRECTORY;
    case EACCES:
    case EPERM: return Y_IO_ERROR_PERMISSION_DENIED;
    case EINVAL: return Y_IO_ERROR_INVALID_ARGUMENT;
    default: return Y_IO_ERROR_FAILED;
  }
}

// Temporary files made while one file element is finished; removed again on
// every path, success or failure.
class TempFiles {
 public:
  TempFiles() = default;
  TempFiles(const TempFiles &) = delete;
  TempFiles &operator=(const TempFiles &) = delete;
  ~TempFiles() {
    for (const auto &name : names_) y_unlink(name.c_str());
  }

  // A new empty file "resource-XXXXXXXX" in the current directory.
  const char *make(YError **error) {
    // Has to be a writable array, because the call replaces the X characters in place with the
    // name it chose.
    char tmpl[] = "resource-XXXXXXXX";
    Fd fd(y_mkstemp(tmpl));  // only its name is used
    if (!fd) {
      // Saved at once, since the calls that build the message could change errno.
      int err = errno;
      y_set_error(error, Y_IO_ERROR, io_error_from_errno(err), _("Failed to create temp file: %s"),
                  y_strerror(err));
      return nullptr;
    }
    names_.emplace_back(tmpl);
    // Points into names_, so a later make may leave it dangling. process_file copies the name into
    // real_file before it asks for another.
    return names_.back().c_str();
  }

 private:
  std::vector<std::string> names_;
};

// Programs read a name that starts with '-' as an option; a leading "./"
// keeps it a file name.
std::string as_argument(const std::string &name) {
  // "-a.xml" becomes "./-a.xml"; other names, absolute paths among them, pass unchanged.
  return name.starts_with('-') ? "./" + name : name;
}

// argv borrows its characters from `args`, which is held by value and so lives through the call;
// the closing null ends the list. Success needs both a start and a good exit, and the process
// reference is dropped either way.
bool run_program(const char *program, std::vector<std::string> args, YError **error) {
  std::vector<const char *> argv{program};
  for (const auto &a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  YSubprocess *proc = y_subprocess_newv(argv.data(), Y_SUBPROCESS_FLAGS_STDOUT_SILENCE, error);
  if (!proc) return false;
  bool ok = y_subprocess_wait_check(proc, error);
  y_subprocess_unref(proc);
  return ok;
}

// Needs sourcedirs to be set. The first directory that has the file wins: with "a" and "b" both
// holding x.png the result is "a/x.png". An absolute name comes back without a check that it
// exists. The caller frees the result; null means not found.
char *find_file(const char *filename) {
  if (y_path_is_absolute(filename)) return y_strdup(filename);
  for (const auto &dir : *sourcedirs) {
    char *candidate = y_build_filename(dir.c_str(), filename, nullptr);
    if (y_file_test(candidate, Y_FILE_TEST_EXISTS)) return candidate;
    y_free(candidate);
  }
  return nullptr;
}

// Accepts yresources at the top, yresource inside it and file inside that. Accepted elements
// return early, so whatever reaches the end of the function is misplaced or unknown and gets the
// error.
void start_element(YMarkupParseContext *context, const char *element_name,
                   const char **attribute_names, const char **attribute_values, void *user_data,
                   YError **error) {
  auto *state = static_cast<ParseState *>(user_data);
  // The stack starts with the element being opened, so its container is the second entry: for a
  // file element that is "yresource", and for the outermost element it is null.
  const char *const *stack = y_markup_parse_context_get_element_stack(context);
  const char *container = stack[0] ? stack[1] : nullptr;

  if (!container) {
    if (strcmp(element_name, "yresources") == 0) return;
  } else if (strcmp(container, "yresources") == 0) {
    if (strcmp(element_name, "yresource") == 0) {
      y_markup_collect_attributes(element_name, attribute_names, attribute_values, error,
                                  Y_MARKUP_COLLECT_STRDUP | Y_MARKUP_COLLECT_OPTIONAL, "prefix",
                                  &state->prefix, Y_MARKUP_COLLECT_INVALID);
      return;
    }
  } else if (strcmp(container, "yresource") == 0) {
    if (strcmp(element_name, "file") == 0) {
      if (!y_markup_collect_attributes(
              element_name, attribute_names, attribute_values, error,
              Y_MARKUP_COLLECT_STRDUP | Y_MARKUP_COLLECT_OPTIONAL, "alias", &state->alias,
              Y_MARKUP_COLLECT_BOOLEAN | Y_MARKUP_COLLECT_OPTIONAL, "compressed",
              &state->compressed, Y_MARKUP_COLLECT_STRDUP | Y_MARKUP_COLLECT_OPTIONAL, "preprocess",
              &state->preproc_options, Y_MARKUP_COLLECT_INVALID))
        return;
      // Made even if no text follows, so end_element still sees an element to finish. Not reached
      // when the attributes were refused.
      state->string = new std::string;
      return;
    }
  }

  if (container)
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_UNKNOWN_ELEMENT,
                _("Element <%s> not allowed inside <%s>"), element_name, container);
  else
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_UNKNOWN_ELEMENT,
                _("Element <%s> not allowed at toplevel"), element_name);
}

void text(YMarkupParseContext *context, const char *text, ysize text_len, void *user_data,
          YError **error) {
  auto *state = static_cast<ParseState *>(user_data);
  // Lets the indentation between elements pass in silence. Within a file element the text is
  // appended, not assigned, because a name may arrive in several pieces.
  bool blank = true;
  for (ysize i = 0; i < text_len && blank; i++) blank = y_ascii_isspace(text[i]);
  if (blank) return;
  if (state->string) {
    state->string->append(text, text_len);
    return;
  }
  const char *element = y_markup_parse_context_get_element(context);
  y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
              _("text may not appear inside <%s>"), element ? element : "");
}

// Runs the processing options over real_file and reads the result into data.
bool process_file(ParseState *state, std::string real_file, FileData *data, TempFiles &temps,
                  YError **error) {
  // The options are all read before a program starts, so an unknown one fails without side
  // effects. The two flags also fix the order of work: blanks are stripped before the pixel-data
  // step, however the attribute lists them.
  bool xml_stripblanks = false;
  bool to_pixdata = false;
  if (state->preproc_options) {
    for (const auto &option : y_str_split(state->preproc_options, ",", -1)) {
      if (option == "xml-stripblanks") {
        xml_stripblanks = true;
      } else if (option == "to-pixdata") {
        to_pixdata = true;
      } else {
        y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                    _("Unknown processing option \"%s\""), option.c_str());
        return false;
      }
    }
  }

  // Without xmllint this step is skipped and the file goes in unstripped; compile_resources has
  // printed a notice about it by then.
  if (xml_stripblanks && xmllint) {
    const char *tmp = temps.make(error);
    if (!tmp) return false;
    if (!run_program(xmllint, {"--nonet", "--noblanks", "--output", tmp, as_argument(real_file)},
                     error))
      return false;
    // Later steps work on the temporary file from here on, and error messages name it too.
    real_file = tmp;
  }

  if (to_pixdata) {
    // Unlike the XML step this one cannot be left out, so a missing program is an error, raised
    // only when a file asks for the conversion.
    if (!rastkit_pixdata) {
      y_set_error_literal(error, Y_IO_ERROR, Y_IO_ERROR_FAILED,
                          "to-pixbuf preprocessing requested but RASTKIT_PIXDATA not set and "
                          "rastkit-pixdata not found in path");
      return false;
    }
    const char *tmp = temps.make(error);
    if (!tmp) return false;
    if (!run_program(rastkit_pixdata, {as_argument(real_file), tmp}, error)) return false;
    real_file = tmp;
  }

  YResourceFileBuffer &buffer = state->read_buffer;
  YErrorHolder read_error;
  if (!buffer.read(real_file.c_str(), read_error.out())) {
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                _("Error reading file %s: %s"), real_file.c_str(), read_error->message);
    return false;
  }
  // Records the length of the content before compression and without the zero byte. Five bytes
  // stored plain give size 5 and six stored bytes; compressed, the size is still 5 and the stored
  // length is the deflater's.
  data->size = buffer.size();
  // Stored uncompressed, the zero byte after the content goes in too.
  const void *stored = buffer.data();
  std::size_t stored_size = buffer.size() + 1;

  if (state->compressed) {
    if (!state->deflater.compress(buffer.data(), buffer.size(), nullptr)) {
      y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                  _("Error compressing file %s"), real_file.c_str());
      return false;
    }
    // Points into the deflater, which is kept for the next file, so the value must reach the spill
    // before another one is compressed.
    stored = state->deflater.data();
    stored_size = state->deflater.size();
    data->flags |= 1;
  }
  // The entry takes a 32-bit size, and the cast below would turn 4294967296 into 0.
  if (data->size > UINT32_MAX) {
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                _("Error reading file %s: %s"), real_file.c_str(), y_strerror(EFBIG));
    return false;
  }
  // Fills in spill_offset and spill_size, which build_bundle_table later attaches to the entry.
  return state->spill->append_entry(static_cast<std::uint32_t>(data->size), data->flags, stored,
                                    stored_size, &data->spill_offset, &data->spill_size, error);
}

// Whether `file` is there in the current directory; the error says it is not.
bool located_here(const std::string &file, YError **error) {
  if (y_file_test(file.c_str(), Y_FILE_TEST_EXISTS)) return true;
  y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_FAILED, _("Failed to locate '%s' in current directory"),
              file.c_str());
  return false;
}

// Checks the resource path before touching the disk, and adds the entry to the map last, so a file
// that fails leaves none behind.
void finish_file(ParseState *state, YError **error) {
  std::string file = *state->string;
  // An alias changes the resource path alone; the file is still looked up by the element's text.
  // Prefix "/org/app", text "img/a.png" and alias "logo.png" give "/org/app/logo.png".
  const char *key = state->alias ? state->alias : file.c_str();
  char *joined = state->prefix ? y_build_path("/", "/", state->prefix, key, nullptr)
                               : y_build_path("/", "/", key, nullptr);
  std::string path = joined;
  y_free(joined);

  // A path of this form would be taken for a directory entry of the bundle.
  if (path.ends_with('/')) {
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                _("Resource path %s ends in '/' and cannot name a file"), path.c_str());
    return;
  }
  // The map's insert does not refuse duplicates: it would append a second entry under the same
  // path, and the bundle table would then be given that key twice.
  if (state->table->contains(path)) {
    y_set_error(error, Y_MARKUP_ERROR, Y_MARKUP_ERROR_INVALID_CONTENT,
                _("File %s appears multiple times in the resource"), path.c_str());
    return;
  }

  FileData data;
  std::string real_file;
  if (sourcedirs) {
    char *found = find_file(file.c_str());
    if (!found) {
      y_set_error(error, Y_IO_ERROR, Y_IO_ERROR_FAILED,
                  _("Failed to locate '%s' in any source directory"), file.c_str());
      return;
    }
    real_file = found;
    y_free(found);
  } else {
    // A file read as it is shows by its read whether it exists: one look
    // less per file. Processing runs on the file first, so it is looked for.
    if (!(state->spill && !state->preproc_options) && !located_here(file, error)) return;
    real_file = file;
  }
  // The located source file, not a temporary one: process_file works on its own copy of the name.
  // The dependency list prints this value.
  data.filename = real_file;

  if (state->spill) {
    // Scoped to this block, so the temporary files are gone before the next element, by which time
    // their content has been copied to the spill.
    TempFiles temps;
    if (!process_file(state, real_file, &data, temps, error)) {
      // Covers the case where the check above was skipped: if the read failed because the file is
      // missing, its error is cleared and replaced by the usual "Failed to locate" message.
      if (!sourcedirs && !state->preproc_options &&
          !y_file_test(file.c_str(), Y_FILE_TEST_EXISTS)) {
        y_clear_error(error);
        located_here(file, error);
      }
      return;
    }
  }
  state->table->insert(std::move(path), std::move(data));
}

void end_element(YMarkupParseContext *, const char *element_name, void *user_data, YError **error) {
  auto *state = static_cast<ParseState *>(user_data);
  if (strcmp(element_name, "yresource") == 0) {
    // The prefix ends with its group; without this, a following yresource that gives none would
    // inherit it.
    free(state->prefix);
    state->prefix = nullptr;
  } else if (strcmp(element_name, "file") == 0 && state->string) {
    finish_file(state, error);
    // Runs after a failed finish_file as well, so the state is clean on both paths.
    clear_file_state(state);
  }
}

}  // namespace

ParsedResources parse_resource_file(const char *filename, ResourceSpill *spill) {
  std::string contents;
  YErrorHolder error;
  if (!y_file_get_contents(filename, contents, error.out())) {
    y_printerr("%s\n", error->message);
    return {};
  }
  return parse_resource_contents(contents, filename, spill);
}

// Returns with `ok` false after printing the error; otherwise exactly one of `files` and `table`
// is set, depending on `spill`.
ParsedResources parse_resource_contents(std::string_view contents, const char *filename,
                                        ResourceSpill *spill) {
  ParsedResources result;
  YErrorHolder error;
  auto files = std::make_unique<FileMap>();
  ParseState state;
  // Borrowed: `files` keeps ownership and must stay in place until the parse is over.
  state.table = files.get();
  state.spill = spill;

  static const YMarkupParser parser = {start_element, end_element, text, nullptr, nullptr};
  YMarkupParseContext *context = y_markup_parse_context_new(
      &parser, Y_MARKUP_TREAT_CDATA_AS_TEXT | Y_MARKUP_PREFIX_ERROR_POSITION, &state, nullptr);
  // The closing call runs only if the text itself parsed, and catches input that ends too early,
  // such as an element left open.
  bool ok = y_markup_parse_context_parse(context, contents.data(),
                                         static_cast<yssize>(contents.size()), error.out()) &&
            y_markup_parse_context_end_parse(context, error.out());
  y_markup_parse_context_free(context);
  if (!ok) {
    y_printerr("%s: %s.\n", filename, error->message);
    return result;
  }

  result.ok = true;
  // The file map is dropped here once the table is built. The table refers to values by their
  // place in the spill, so the caller must keep the spill until the bundle is written.
  if (spill)
    result.table = build_bundle_table(*files);
  else
    result.files = std::move(files);
  return result;
}
