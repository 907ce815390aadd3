// The key-file reader and writer: groups and keys in file order, comments,
// escapes and localised keys.
#include "ylem/keyfile.h"

#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/i18n.h"
#include "ylem/keyfile-value.h"
#include "ylem/log.h"
#include "ylem/refcount.h"
#include "ylem/strfuncs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Parses key-file text into groups and entries, answers typed lookups on them, and edits and
// writes them back in order. Loading builds a separate tree and swaps it in only on success.
// Values are held raw: string and list getters decode escapes, and the matching setters add them
// before storing. Groups and entries sit in vectors reached through a hash index, so a pointer to
// one must not be kept across an addition or an ordered read of the same container.
YQuark y_key_file_error_quark() {
  static YQuark q = y_quark_from_static_string("y-key-file-error-quark");
  return q;
}

namespace {

// Items with a name, in insertion order, found by name through an open
// hash table of positions (no allocation per item). An erased item is only
// marked (its name emptied: no item has an empty name) and taken out of the
// table, so that erasing many costs no rebuild each; the marked ones are
// dropped the next time the list is read in order.
template <typename T>
class Named {
 public:
  // The pointer leads into items_, so it holds only until an item is added or items() drops erased
  // ones.
  T *find(std::string_view name) {
    // An unallocated table has no valid mask and nothing to probe.
    if (slots_.empty()) return nullptr;
    size_t hash = std::hash<std::string_view>{}(name);
    Slot &slot = slots_[probe(name, hash)];
    return slot.position ? &items_[slot.position - 1] : nullptr;
  }
  // The item of that name, made at the end when missing.
  T &find_or_add(std::string_view name) {
    // Growing first keeps the table at most half full, so a probe is sure to meet a free slot and
    // stop. With 16 slots the eighth item still fits (16 > 16 is false), and the ninth (18 > 16)
    // doubles the table to 32. It must come before the probe, since growing moves the slots.
    if ((index_size_ + 1) * 2 > slots_.size()) grow();
    size_t hash = std::hash<std::string_view>{}(name);
    Slot &slot = slots_[probe(name, hash)];
    if (slot.position) return items_[slot.position - 1];
    // This may move the items in memory; the slots stay right because they hold positions, not
    // pointers.
    T &item = items_.emplace_back();
    item.name = std::string(name);
    // The size after the append is the new item's index plus one, the form that Slot stores.
    slot = {static_cast<uint32_t>(items_.size()), static_cast<uint32_t>(hash)};
    index_size_++;
    return item;
  }
  void erase(std::string_view name) {
    if (slots_.empty()) return;
    size_t i = probe(name, std::hash<std::string_view>{}(name));
    if (!slots_[i].position) return;
    // Frees the item's contents now but leaves an empty one in its place, so the positions of
    // later items do not change. This has to precede remove_slot, which wipes the position.
    items_[slots_[i].position - 1] = T{};
    remove_slot(i);
    index_size_--;
    erased_++;
  }
  bool empty() const { return index_size_ == 0; }
  size_t size() const { return index_size_; }
  // The items in order, without erased ones.
  std::vector<T> &items() {
    if (erased_ == 0) return items_;
    // Dropping items shifts the positions of those after them, so the index is rebuilt below. A
    // caller's pointers to items may then refer to other items.
    std::erase_if(items_, [](const T &item) { return item.name.empty(); });
    erased_ = 0;
    // The capacity can stay as it is, because the table was at most half full already.
    reindex(slots_.size());
    return items_;
  }

 private:
  // An item's position plus one (0: free) and the low bits of its name's hash.
  struct Slot {
    uint32_t position = 0, hash = 0;
  };

  // Works as a remainder because the table size is a power of two: 16 at first, then doubled.
  size_t mask() const { return slots_.size() - 1; }

  // The slot that holds the name, or the free slot where it would go.
  size_t probe(std::string_view name, size_t hash) const {
    for (size_t i = hash & mask();; i = (i + 1) & mask()) {
      const Slot &slot = slots_[i];
      // The stored hash is compared first, so names are compared only when their low 32 bits
      // agree.
      if (!slot.position ||
          (slot.hash == static_cast<uint32_t>(hash) && items_[slot.position - 1].name == name))
        return i;
    }
  }

  // Linear probing without markers: later slots of the run move up into
  // the hole where their probe allows it.
  void remove_slot(size_t hole) {
    // A lookup stops at the first free slot, so a hole left inside a run would hide the items
    // behind it.
    slots_[hole] = {};
    for (size_t i = (hole + 1) & mask(); slots_[i].position; i = (i + 1) & mask()) {
      size_t home = slots_[i].hash & mask();
      // An item may move back only if its home slot is not between the hole and itself, counted
      // around the end of the table. With the hole at 3 and an item at 5, home 3 moves and home 4
      // stays, as its probe never passes 3. With the hole at 15 and an item at 1, home 15 moves
      // and home 0 stays.
      bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
      if (!movable) continue;
      slots_[hole] = slots_[i];
      slots_[i] = {};
      // The moved item leaves a hole of its own, which the rest of the run may fill in turn.
      hole = i;
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    // The larger table is built in old and swapped in, after which old holds the former slots to
    // be copied over.
    old.swap(slots_);
    for (const Slot &slot : old) {
      if (!slot.position) continue;
      // The names are known to differ, so the stored hash is enough to place each slot and no name
      // is read.
      size_t i = slot.hash & mask();
      while (slots_[i].position) i = (i + 1) & mask();
      slots_[i] = slot;
    }
  }

  void reindex(size_t capacity) {
    slots_.assign(capacity, {});
    // Counted afresh as items are entered.
    index_size_ = 0;
    for (size_t i = 0; i < items_.size(); i++) {
      if (items_[i].name.empty()) continue;
      size_t hash = std::hash<std::string_view>{}(items_[i].name);
      slots_[probe(items_[i].name, hash)] = {static_cast<uint32_t>(i + 1),
                                             static_cast<uint32_t>(hash)};
      index_size_++;
    }
  }

  std::vector<T> items_;
  std::vector<Slot> slots_;
  size_t index_size_ = 0, erased_ = 0;
};

// One key line. A translation is an entry of its own, with the locale in its name, such as
// "Name[de]".
struct Entry {
  std::string name;
  // Raw text as it stands after the "=", escapes included; the getters decode it on each call.
  std::string value;
  std::vector<std::string> comment;  // raw lines above the entry
};

// One group with its own index of entries; its comment holds the raw lines above the header.
struct Group {
  std::string name;
  std::vector<std::string> comment;
  Named<Entry> entries;
};

// A whole parsed file. The top comment is what stood above the first group header, and the tail
// comment is what followed the last group or key line. A file without groups keeps its comments in
// the tail.
struct Content {
  std::vector<std::string> top_comment, tail_comment;
  Named<Group> groups;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool has_control(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool valid_group_name(std::string_view name) {
  // Brackets are refused because they would confuse the header line the name is written in; inner
  // blanks are allowed.
  return !name.empty() && !has_control(name) && name.find_first_of("[]") == std::string_view::npos;
}

// "Name" or "Name[locale]"; the locale part goes to *locale.
bool valid_key_name(std::string_view key, std::string_view *locale = nullptr) {
  // One pass settles the common name, without brackets.
  bool plain = true;
  for (char c : key) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '=' || c == '[' || c == ']') {
      plain = false;
      break;
    }
  }
  if (plain && !key.empty()) {
    if (locale) *locale = {};
    // Blanks at either end would be trimmed on reading, and a leading "#" would turn the line into
    // a comment, so such a key could not be read back.
    return key.front() != '#' && !is_blank(key.front()) && !is_blank(key.back());
  }
  if (key.empty() || key.front() == '#' || has_control(key) || is_blank(key.front()) ||
      is_blank(key.back()) || key.find('=') != std::string_view::npos)
    return false;
  size_t open = key.find('[');
  if (open == std::string_view::npos) {
    if (locale) *locale = {};
    return key.find(']') == std::string_view::npos;
  }
  // Something must stand before the bracket and inside it. "a[]" has open 1 and size 3, and 3 >= 3
  // refuses it; "a[d]" has size 4 and passes.
  if (open == 0 || key.back() != ']' || open + 2 >= key.size()) return false;
  // Leaves out the name and both brackets: for "a[de]" this is two characters from position 2.
  std::string_view loc = key.substr(open + 1, key.size() - open - 2);
  if (loc.find_first_of("[]") != std::string_view::npos) return false;
  // Catches a stray closing bracket before the locale, as in "a]b[de]".
  if (key.substr(0, open).find(']') != std::string_view::npos) return false;
  if (locale) *locale = loc;
  return true;
}

char **to_strv(const std::vector<std::string> &items, size_t *length) {
  // One more place for the closing null, so an empty list still gives an array. The caller owns
  // the array and its strings.
  auto **v = static_cast<char **>(y_malloc_n(items.size() + 1, sizeof(char *)));
  for (size_t i = 0; i < items.size(); i++) v[i] = y_strdup(items[i].c_str());
  v[items.size()] = nullptr;
  if (length) *length = items.size();
  return v;
}

// The format takes the line number first and the text second. The text is copied because a view
// need not end in a null byte, and the result is false so that parse can return it directly.
bool parse_error(YError **error, size_t line, const char *format, std::string_view text) {
  y_set_error(error, Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_PARSE, format, static_cast<int>(line),
              std::string(text).c_str());
  return false;
}

// Goes through the text line by line and fills out as it goes, so after a failure out holds a
// partial tree that the caller must drop.
bool parse(std::string_view data, int flags, Content &out, YError **error) {
  const bool keep_comments = flags & Y_KEY_FILE_KEEP_COMMENTS;
  const bool keep_translations = flags & Y_KEY_FILE_KEEP_TRANSLATIONS;
  std::vector<std::string> wanted_locales;
  // Worked out once per load from the environment; translations for other locales are not stored.
  if (!keep_translations) wanted_locales = ylem_keyfile::current_locale_variants();
  // Comment and blank lines wait here for the group or entry that they stand above.
  std::vector<std::string> pending;
  // Points into out.groups, which grows only at a header line, where this is set again.
  Group *group = nullptr;
  size_t line_no = 0;
  // A byte-order mark some editors put first says only that the text is UTF-8.
  if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  // A text that is valid as a whole needs no check line by line.
  const bool all_valid = y_utf8_validate(data);
  while (!data.empty()) {
    size_t nl = data.find('\n');
    std::string_view line = data.substr(0, nl);
    // After a final newline nothing is left, so it does not count as one more empty line.
    data = nl == std::string_view::npos ? std::string_view() : data.substr(nl + 1);
    line_no++;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view body = line;
    while (!body.empty() && is_blank(body.front())) body.remove_prefix(1);
    // Comments are kept byte for byte and never read: a Latin-1 word in one
    // is no reason to refuse the file. A NUL byte is, in any line: the text
    // form could not hold it.
    bool comment = body.empty() || body.front() == '#';
    if (comment && (all_valid || line.find('\0') == std::string_view::npos)) {
      if (keep_comments) pending.emplace_back(line);
      continue;
    }
    // A comment comes this far only if it holds a NUL byte. Other lines are checked singly when
    // the text as a whole was not valid, so that the error can name the line.
    if (comment || (!all_valid && !y_utf8_validate(line))) {
      y_set_error(error, Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_UNKNOWN_ENCODING,
                  _("Line %d of the key file is not valid UTF-8"), static_cast<int>(line_no));
      return false;
    }
    if (body.front() == '[') {
      std::string_view head = body;
      while (!head.empty() && is_blank(head.back())) head.remove_suffix(1);
      // Anything without a closing bracket gets an empty name, which the check below refuses
      // together with "[]".
      std::string_view name = head.size() >= 2 && head.back() == ']'
                                  ? head.substr(1, head.size() - 2)
                                  : std::string_view();
      if (!valid_group_name(name))
        return parse_error(error, line_no,
                           _("Line %d of the key file has an invalid group name: “%s”"), body);
      // A repeated group continues the first one.
      group = out.groups.find(name);
      if (!group) {
        // Must be read before the group is added, or it would never be true.
        bool first = out.groups.empty();
        group = &out.groups.find_or_add(name);
        (first ? out.top_comment : group->comment) = std::move(pending);
      }
      // Leaves the moved-from vector empty for certain. For a repeated group, this drops the lines
      // above the second header.
      pending.clear();
      continue;
    }
    // The first "=" divides the line and later ones belong to the value: "a=b=c" is key "a" with
    // value "b=c".
    size_t eq = body.find('=');
    if (eq == std::string_view::npos)
      return parse_error(error, line_no,
                         _("Line %d of the key file is not a group, a key-value pair or a "
                           "comment: “%s”"),
                         body);
    if (!group)
      return parse_error(error, line_no,
                         _("Line %d of the key file comes before the first group: “%s”"), body);
    // Blanks around the "=" are dropped, but those at the end of the value are kept.
    std::string_view key = body.substr(0, eq), value = body.substr(eq + 1), locale;
    while (!key.empty() && is_blank(key.back())) key.remove_suffix(1);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    if (!valid_key_name(key, &locale))
      return parse_error(error, line_no, _("Line %d of the key file has an invalid key name: “%s”"),
                         key);
    if (!locale.empty() && !keep_translations &&
        std::find(wanted_locales.begin(), wanted_locales.end(), locale) == wanted_locales.end()) {
      // The comment above a skipped translation goes with it, or it would be attached to the next
      // key.
      pending.clear();
      continue;
    }
    // A repeated key keeps its place and takes the later value.
    Entry *entry = &group->entries.find_or_add(key);
    entry->value.assign(value);
    // A repeated key without a comment of its own keeps the one it had.
    if (!pending.empty() || entry->comment.empty()) entry->comment = std::move(pending);
    pending.clear();
  }
  out.tail_comment = std::move(pending);
  return true;
}

}  // namespace

struct YKeyFile : YRefCounted<YKeyFile> {
  // Used both to split and to join lists, and accepted after a backslash in plain strings as well.
  char separator = ';';
  Content content;
};

namespace {

// The name must not be null, since it is turned into a string view; callers check this first.
Group *lookup_group(YKeyFile *kf, const char *group_name, YError **error) {
  Group *g = kf->content.groups.find(group_name);
  if (!g)
    y_set_error(error, Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_GROUP_NOT_FOUND,
                _("Key file does not have group “%s”"), group_name);
  return g;
}

// Sets one error for a missing group and another for a missing key, so callers can return at once
// on null.
Entry *lookup(YKeyFile *kf, const char *group_name, const char *key, YError **error) {
  Group *g = lookup_group(kf, group_name, error);
  if (!g) return nullptr;
  Entry *e = g->entries.find(key);
  if (!e)
    y_set_error(error, Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_KEY_NOT_FOUND,
                _("Key file does not have key “%s” in group “%s”"), key, group_name);
  return e;
}

bool bad_value(YError **error, const char *key, const char *group, const std::string &value,
               const char *what) {
  y_set_error(error, Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_INVALID_VALUE,
              _("Key “%s” in group “%s” has the value “%s”, which cannot be interpreted as %s"),
              key, group, value.c_str(), what);
  return false;
}

// The result is false so that the decoders can return it as their own.
bool invalid_escape(const char *group, const Entry &e, const std::string &bad, YError **error) {
  y_set_error(error, Y_KEY_FILE_ERROR, Y_KEY_FILE_ERROR_INVALID_VALUE,
              _("Key “%s” in group “%s” contains the invalid escape sequence “%s”"), e.name.c_str(),
              group, bad.c_str());
  return false;
}

bool decode_string(YKeyFile *kf, const char *group, const Entry &e, std::string &out,
                   YError **error) {
  std::string bad;
  if (ylem_keyfile::unescape(e.value, kf->separator, out, bad)) return true;
  return invalid_escape(group, e, bad, error);
}

bool decode_list(YKeyFile *kf, const char *group, const Entry &e, std::vector<std::string> &out,
                 YError **error) {
  std::string bad;
  if (ylem_keyfile::split_list(e.value, kf->separator, out, bad)) return true;
  return invalid_escape(group, e, bad, error);
}

// The entry of the best translation of key, else of key itself.
Entry *lookup_translated(YKeyFile *kf, const char *group_name, const char *key, const char *locale,
                         YError **error) {
  // Checked first, so a missing group is reported before any locale is tried.
  Group *g = lookup_group(kf, group_name, error);
  if (!g) return nullptr;
  // A null locale means the languages of the environment, read again on each call.
  std::vector<std::string> variants =
      locale ? ylem_keyfile::locale_variants(locale) : ylem_keyfile::current_locale_variants();
  // For key "Name" and locale "de_AT" the order is "Name[de_AT]", "Name[de]", then "Name". Only
  // the last lookup reports an error. Translations left out while loading cannot be found here.
  for (const std::string &v : variants)
    if (Entry *e = g->entries.find(std::string(key) + "[" + v + "]")) return e;
  return lookup(kf, group_name, key, error);
}

// Cuts blanks at the end only; the parser has already removed those in front.
std::string trimmed(const std::string &s) {
  size_t end = s.size();
  while (end > 0 && (is_blank(s[end - 1]))) end--;
  return s.substr(0, end);
}

// A null group selects the comment above the first group, a null key that of the group, and
// otherwise the entry's. Null comes back only after a failed lookup, with the error set.
std::vector<std::string> *comment_slot(YKeyFile *kf, const char *group_name, const char *key,
                                       YError **error) {
  if (!group_name) return &kf->content.top_comment;
  if (!key) {
    Group *g = lookup_group(kf, group_name, error);
    return g ? &g->comment : nullptr;
  }
  Entry *e = lookup(kf, group_name, key, error);
  return e ? &e->comment : nullptr;
}

}  // namespace

YKeyFile *y_key_file_new() { return new YKeyFile; }

YKeyFile *y_key_file_ref(YKeyFile *key_file) {
  y_return_val_if_fail(key_file != nullptr, nullptr);
  key_file->retain();
  return key_file;
}

void y_key_file_unref(YKeyFile *key_file) {
  // Null is accepted here, unlike in y_key_file_ref.
  if (key_file) key_file->release();
}

// Gives up one reference, so the key file lives on while others are held.
void y_key_file_free(YKeyFile *key_file) { y_key_file_unref(key_file); }

yboolean y_key_file_load_from_data(YKeyFile *key_file, const char *data, yssize length, int flags,
                                   YError **error) {
  y_return_val_if_fail(key_file != nullptr, FALSE);
  y_return_val_if_fail(data != nullptr || length == 0, FALSE);
  // A negative length means null-terminated text. Null data gets past the check above only with
  // length 0, so strlen never receives it.
  std::string_view text(data ? data : "", length < 0 ? strlen(data) : static_cast<size_t>(length));
  // Parsed apart from the current content, so a text that fails to parse leaves the key file as it
  // was.
  Content fresh;
  if (!parse(text, flags, fresh, error)) return FALSE;
  key_file->content = std::move(fresh);
  return TRUE;
}

yboolean y_key_file_load_from_file(YKeyFile *key_file, const char *file, int flags,
                                   YError **error) {
  y_return_val_if_fail(key_file != nullptr && file != nullptr, FALSE);
  std::string contents;
  if (!y_file_get_contents(file, contents, error)) return FALSE;
  // The size is passed on, so a NUL byte in the file reaches the parser and does not end the text
  // early.
  return y_key_file_load_from_data(key_file, contents.data(), static_cast<yssize>(contents.size()),
                                   flags, error);
}

namespace {

// Counts the text form's bytes, or copies them where a buffer is given.
struct TextSink {
  char *out = nullptr;
  size_t size = 0;
  void put(std::string_view text) {
    // There is no bounds check: the buffer must be at least as large as the measuring pass found.
    if (out) std::memcpy(out + size, text.data(), text.size());
    size += text.size();
  }
};

// Writes comments and values as stored, so nothing is escaped here. The content is not const
// because reading items in order may drop erased ones.
void write_text(Content &c, TextSink &sink) {
  auto lines = [&](const std::vector<std::string> &ls) {
    for (const std::string &l : ls) {
      sink.put(l);
      sink.put("\n");
    }
  };
  lines(c.top_comment);
  std::vector<Group> &groups = c.groups.items();
  for (size_t i = 0; i < groups.size(); i++) {
    Group &g = groups[i];
    // A group whose comment begins with a blank line brings its own separation; adding another
    // would make the gap grow with each load and save that keeps comments.
    bool separated = !g.comment.empty() && trimmed(g.comment.front()).empty();
    if (i > 0 && !separated) sink.put("\n");
    lines(g.comment);
    sink.put("[");
    sink.put(g.name);
    sink.put("]\n");
    for (const Entry &e : g.entries.items()) {
      lines(e.comment);
      sink.put(e.name);
      sink.put("=");
      sink.put(e.value);
      sink.put("\n");
    }
  }
  lines(c.tail_comment);
}

}  // namespace

char *y_key_file_to_data(YKeyFile *key_file, size_t *length, YError **error) {
  (void)error;
  y_return_val_if_fail(key_file != nullptr, nullptr);
  // Measured first, then written once into a buffer of the exact size.
  TextSink measure;
  write_text(key_file->content, measure);
  // The extra byte is for the closing null, which the reported length leaves out. Both passes see
  // the same items, as the first has already dropped the erased ones.
  TextSink sink{static_cast<char *>(y_malloc(measure.size + 1)), 0};
  write_text(key_file->content, sink);
  sink.out[sink.size] = '\0';
  if (length) *length = sink.size;
  return sink.out;
}

yboolean y_key_file_save_to_file(YKeyFile *key_file, const char *filename, YError **error) {
  y_return_val_if_fail(key_file != nullptr && filename != nullptr, FALSE);
  size_t len = 0;
  char *data = y_key_file_to_data(key_file, &len, error);
  yboolean ok = y_file_set_contents(filename, data, static_cast<yssize>(len), error);
  // Freed whether or not the write succeeded.
  y_free(data);
  return ok;
}

char *y_key_file_get_start_group(YKeyFile *key_file) {
  y_return_val_if_fail(key_file != nullptr, nullptr);
  auto &groups = key_file->content.groups.items();
  // Null means that there are no groups; otherwise the caller owns the copy.
  return groups.empty() ? nullptr : y_strdup(groups.front().name.c_str());
}

char **y_key_file_get_groups(YKeyFile *key_file, size_t *length) {
  y_return_val_if_fail(key_file != nullptr, nullptr);
  std::vector<std::string> names;
  for (const Group &g : key_file->content.groups.items()) names.push_back(g.name);
  return to_strv(names, length);
}

char **y_key_file_get_keys(YKeyFile *key_file, const char *group_name, size_t *length,
                           YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr, nullptr);
  Group *g = lookup_group(key_file, group_name, error);
  if (!g) return nullptr;
  std::vector<std::string> keys;
  // Translations are listed as separate keys, with the locale in brackets.
  for (const Entry &e : g->entries.items()) keys.push_back(e.name);
  return to_strv(keys, length);
}

yboolean y_key_file_has_group(YKeyFile *key_file, const char *group_name) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr, FALSE);
  return key_file->content.groups.find(group_name) != nullptr;
}

yboolean y_key_file_has_key(YKeyFile *key_file, const char *group_name, const char *key,
                            YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, FALSE);
  Group *g = lookup_group(key_file, group_name, error);
  // A missing group sets the error, but a missing key is a plain FALSE with no error.
  return g && g->entries.find(key);
}

char *y_key_file_get_value(YKeyFile *key_file, const char *group_name, const char *key,
                           YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, nullptr);
  Entry *e = lookup(key_file, group_name, key, error);
  // The raw text, with escapes not decoded.
  return e ? y_strdup(e->value.c_str()) : nullptr;
}

// Returns the stored raw text without copying it or reporting an error. The pointer must not be
// kept across an edit or an ordered read such as writing the file out, which may move the entry.
const char *y_key_file_peek_value(YKeyFile *key_file, std::string_view group_name,
                                  std::string_view key) {
  y_return_val_if_fail(key_file != nullptr, nullptr);
  Group *g = key_file->content.groups.find(group_name);
  Entry *e = g ? g->entries.find(key) : nullptr;
  return e ? e->value.c_str() : nullptr;
}

size_t y_key_file_count_keys(YKeyFile *key_file, const char *group_name) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr, 0);
  Group *g = key_file->content.groups.find(group_name);
  // Translated keys are counted too, and a missing group counts as 0.
  return g ? g->entries.size() : 0;
}

char *y_key_file_get_string(YKeyFile *key_file, const char *group_name, const char *key,
                            YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, nullptr);
  Entry *e = lookup(key_file, group_name, key, error);
  std::string s;
  // Either step sets the error itself, so null needs no further report.
  if (!e || !decode_string(key_file, group_name, *e, s, error)) return nullptr;
  return y_strdup(s.c_str());
}

char *y_key_file_get_locale_string(YKeyFile *key_file, const char *group_name, const char *key,
                                   const char *locale, YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, nullptr);
  Entry *e = lookup_translated(key_file, group_name, key, locale, error);
  std::string s;
  if (!e || !decode_string(key_file, group_name, *e, s, error)) return nullptr;
  return y_strdup(s.c_str());
}

// Accepts "true", "1", "false" and "0" in exactly this spelling, apart from blanks at the end.
// FALSE is also the result of a failure, so only the error tells the two apart.
yboolean y_key_file_get_boolean(YKeyFile *key_file, const char *group_name, const char *key,
                                YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, FALSE);
  Entry *e = lookup(key_file, group_name, key, error);
  if (!e) return FALSE;
  std::string v = trimmed(e->value);
  if (v == "true" || v == "1") return TRUE;
  if (v != "false" && v != "0") bad_value(error, key, group_name, e->value, _("a boolean"));
  return FALSE;
}

yint64 y_key_file_get_int64(YKeyFile *key_file, const char *group_name, const char *key,
                            YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, 0);
  Entry *e = lookup(key_file, group_name, key, error);
  if (!e) return 0;
  std::string v = trimmed(e->value);
  char *end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
  // otherwise be taken for this call's.
  errno = 0;
  long long n = strtoll(v.c_str(), &end, 10);
  // Refuses empty text, leftovers as in "12x", and numbers beyond 64 bits. The leading blank is
  // tested because strtoll would skip it, and a value stored by a setter may have one.
  if (v.empty() || *end || errno == ERANGE || is_blank(v.front())) {
    bad_value(error, key, group_name, e->value, _("an integer"));
    return 0;
  }
  return n;
}

int y_key_file_get_integer(YKeyFile *key_file, const char *group_name, const char *key,
                           YError **error) {
  // Zero is a valid value and the caller may pass no error, so a local one is needed to notice a
  // failure.
  YError *local = nullptr;
  yint64 n = y_key_file_get_int64(key_file, group_name, key, &local);
  if (local) {
    y_propagate_error(error, local);
    return 0;
  }
  if (n < INT32_MIN || n > INT32_MAX) {
    // Looked up again only for the text of the message: "3000000000" passes the 64-bit read but
    // does not fit here.
    Entry *e = lookup(key_file, group_name, key, nullptr);
    bad_value(error, key, group_name, e ? e->value : "", _("an integer in range"));
    return 0;
  }
  return static_cast<int>(n);
}

double y_key_file_get_double(YKeyFile *key_file, const char *group_name, const char *key,
                             YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, 0);
  Entry *e = lookup(key_file, group_name, key, error);
  if (!e) return 0;
  std::string v = trimmed(e->value);
  char *end = nullptr;
  double d = y_ascii_strtod(v.c_str(), &end);
  // Text left after the number, as in "1.5kg", makes the whole value invalid.
  if (v.empty() || *end) {
    bad_value(error, key, group_name, e->value, _("a number"));
    return 0;
  }
  return d;
}

char **y_key_file_get_string_list(YKeyFile *key_file, const char *group_name, const char *key,
                                  size_t *length, YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, nullptr);
  Entry *e = lookup(key_file, group_name, key, error);
  std::vector<std::string> items;
  // Null means failure; an empty value gives an array that holds only the closing null.
  if (!e || !decode_list(key_file, group_name, *e, items, error)) {
    if (length) *length = 0;
    return nullptr;
  }
  return to_strv(items, length);
}

char **y_key_file_get_locale_string_list(YKeyFile *key_file, const char *group_name,
                                         const char *key, const char *locale, size_t *length,
                                         YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, nullptr);
  // The list comes whole from the best translation found; items of different locales are not
  // mixed.
  Entry *e = lookup_translated(key_file, group_name, key, locale, error);
  std::vector<std::string> items;
  if (!e || !decode_list(key_file, group_name, *e, items, error)) {
    if (length) *length = 0;
    return nullptr;
  }
  return to_strv(items, length);
}

char *y_key_file_get_comment(YKeyFile *key_file, const char *group_name, const char *key,
                             YError **error) {
  y_return_val_if_fail(key_file != nullptr, nullptr);
  // A key without a group is refused, as it names no place.
  y_return_val_if_fail(group_name != nullptr || key == nullptr, nullptr);
  std::vector<std::string> *slot = comment_slot(key_file, group_name, key, error);
  if (!slot) return nullptr;
  std::vector<std::string> lines;
  for (const std::string &raw : *slot) {
    std::string_view l = raw;
    while (!l.empty() && is_blank(l.front())) l.remove_prefix(1);
    // Removes one "#" and keeps what follows, so "# hi" becomes " hi", which
    // y_key_file_set_comment turns back into "# hi".
    if (!l.empty() && l.front() == '#') l.remove_prefix(1);
    lines.emplace_back(l);
  }
  // Blank lines around the comment separate it from its neighbours.
  auto blank = [](const std::string &s) { return trimmed(s).empty(); };
  // Tested on the raw lines, where a bare "#" is not blank and so stays part of the comment.
  size_t first = 0, last = slot->size();
  while (first < last && blank((*slot)[first])) first++;
  while (last > first && blank((*slot)[last - 1])) last--;
  // No comment is not an error: the result is null and the error stays unset.
  if (first == last) return nullptr;
  std::string out;
  for (size_t i = first; i < last; i++) out += lines[i] + "\n";
  return y_strdup(out.c_str());
}

yboolean y_key_file_set_comment(YKeyFile *key_file, const char *group_name, const char *key,
                                const char *comment, YError **error) {
  y_return_val_if_fail(key_file != nullptr, FALSE);
  y_return_val_if_fail(group_name != nullptr || key == nullptr, FALSE);
  std::vector<std::string> *slot = comment_slot(key_file, group_name, key, error);
  if (!slot) return FALSE;
  // Takes away blank lines kept above the item as well; a null comment stops after this.
  slot->clear();
  if (!comment) return TRUE;
  std::string_view rest = comment;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    // Each line gets its own "#", so "a\n\nb" is stored as "#a", "#" and "#b". A newline at the
    // end adds no further line.
    std::string &line = slot->emplace_back("#");
    line += rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  return TRUE;
}

void y_key_file_set_value(YKeyFile *key_file, const char *group_name, const char *key,
                          const char *value) {
  y_return_if_fail(key_file != nullptr);
  y_return_if_fail(group_name != nullptr && valid_group_name(group_name));
  y_return_if_fail(key != nullptr && valid_key_name(key));
  // The value is stored raw, and a line break in it would start a new line in the written file.
  y_return_if_fail(value != nullptr && !std::strpbrk(value, "\n\r"));
  // Makes the group and the key at the end if they are missing; an existing key keeps its place
  // and its comment.
  key_file->content.groups.find_or_add(group_name).entries.find_or_add(key).value = value;
}

void y_key_file_set_string(YKeyFile *key_file, const char *group_name, const char *key,
                           const char *string) {
  y_return_if_fail(string != nullptr);
  // No separator is given, so a ";" stays bare; y_key_file_get_string reads it back unchanged.
  y_key_file_set_value(key_file, group_name, key, ylem_keyfile::escape(string, 0).c_str());
}

void y_key_file_set_locale_string(YKeyFile *key_file, const char *group_name, const char *key,
                                  const char *locale, const char *string) {
  y_return_if_fail(key != nullptr && locale != nullptr);
  // The joined name is checked by y_key_file_set_value, which refuses an empty locale or one with
  // brackets.
  std::string full = std::string(key) + "[" + locale + "]";
  y_key_file_set_string(key_file, group_name, full.c_str(), string);
}

void y_key_file_set_boolean(YKeyFile *key_file, const char *group_name, const char *key,
                            yboolean value) {
  y_key_file_set_value(key_file, group_name, key, value ? "true" : "false");
}

void y_key_file_set_int64(YKeyFile *key_file, const char *group_name, const char *key,
                          yint64 value) {
  y_key_file_set_value(key_file, group_name, key, std::to_string(value).c_str());
}

void y_key_file_set_integer(YKeyFile *key_file, const char *group_name, const char *key,
                            int value) {
  y_key_file_set_int64(key_file, group_name, key, value);
}

void y_key_file_set_string_list(YKeyFile *key_file, const char *group_name, const char *key,
                                const char *const list[], size_t length) {
  y_return_if_fail(key_file != nullptr && (list != nullptr || length == 0));
  std::string value;
  for (size_t i = 0; i < length; i++) {
    // Nothing is stored until the loop is done, so a null item leaves the old value in place.
    y_return_if_fail(list[i] != nullptr);
    // The separator follows the last item too: "a" and "b;c" become "a;b\;c;". This lets an empty
    // last item be read back, since ";" is one empty item and empty text is none.
    value += ylem_keyfile::escape(list[i], key_file->separator) + key_file->separator;
  }
  y_key_file_set_value(key_file, group_name, key, value.c_str());
}

yboolean y_key_file_remove_key(YKeyFile *key_file, const char *group_name, const char *key,
                               YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr && key != nullptr, FALSE);
  Group *g = lookup_group(key_file, group_name, error);
  if (!g || !lookup(key_file, group_name, key, error)) return FALSE;
  // The group pointer is still good, as erasing an entry does not touch the list of groups. The
  // entry's comment goes with it.
  g->entries.erase(key);
  return TRUE;
}

yboolean y_key_file_remove_group(YKeyFile *key_file, const char *group_name, YError **error) {
  y_return_val_if_fail(key_file != nullptr && group_name != nullptr, FALSE);
  Content &c = key_file->content;
  // Run for its error alone; the erase below would pass over a missing group silently.
  if (!lookup_group(key_file, group_name, error)) return FALSE;
  // Takes the group's entries and comment along, but the comment at the top of the file stays even
  // if this was the first group.
  c.groups.erase(group_name);
  return TRUE;
}
