/* Uses the variant values of the core library from the installed headers
 * only, as an application that reads and writes what compiled schemas and
 * D-Bus replies hold: nested values through builders, format strings and
 * iterators, dictionary lookup, the stored form and its byte order, values
 * over borrowed bytes, fixed arrays and string vectors. Prints one line per
 * failed check and "variant api: N failures" at the end. */
#include <ylem.h>

#include <stdio.h>
#include <string.h>

#include "check.h"

/* Type pointers here run straight into a longer string. Y_VARIANT_TYPE(text) stands for the first
   complete type in "a{sv}(ii)", which is a{sv}, so the same text serves both the scan and the
   array checks. */
static void types(void) {
  const YVariantType *entry, *member;
  const char *text = "a{sv}(ii)", *end = NULL;

  /* The scan stops after one complete type: a{sv} is five characters, so end lands on the "(" of
     "(ii)". */
  CHECK(y_variant_type_string_scan(text, NULL, &end) && end == text + 5);
  /* A limit of three characters leaves "a{s", whose bracket is not closed, so the scan fails. */
  CHECK(!y_variant_type_string_scan(text, text + 3, NULL));
  CHECK(y_variant_type_is_array(Y_VARIANT_TYPE(text)));
  CHECK(y_variant_type_is_maybe(Y_VARIANT_TYPE("mi")) &&
        !y_variant_type_is_maybe(Y_VARIANT_TYPE("i")));
  CHECK(y_variant_type_is_basic(Y_VARIANT_TYPE("o")) &&
        !y_variant_type_is_basic(Y_VARIANT_TYPE("v")));
  entry = y_variant_type_element(Y_VARIANT_TYPE(text));
  CHECK(y_variant_type_is_dict_entry(entry) && y_variant_type_n_items(entry) == 2);
  CHECK(y_variant_type_equal(y_variant_type_key(entry), Y_VARIANT_TYPE_STRING));
  CHECK(y_variant_type_equal(y_variant_type_value(entry), Y_VARIANT_TYPE_VARIANT));
  member = y_variant_type_first(Y_VARIANT_TYPE("(sai)"));
  /* The member points into "(sai)" and the rest of the tuple follows it, so it is checked by
     length and first character, not with strcmp. */
  CHECK(y_variant_type_get_string_length(member) == 1 &&
        *y_variant_type_peek_string(member) == 's');
  member = y_variant_type_next(member);
  /* The second member is "ai", two characters long. After it comes the closing bracket, which ends
     the walk with NULL. */
  CHECK(y_variant_type_get_string_length(member) == 2 && y_variant_type_next(member) == NULL);
}

/* A settings-like record: ("name", [a{sv} of options], just 7, tags). */
static YVariant *build_record(void) {
  YVariantBuilder options, *tags;
  YVariant *record;

  y_variant_builder_init(&options, Y_VARIANT_TYPE_VARDICT);
  y_variant_builder_add(&options, "{sv}", "volume", y_variant_new_int32(70));
  /* With "v" the builder boxes the value itself, as for volume above; "@v" takes a finished
     variant, so the boolean has to be boxed first. */
  y_variant_builder_add(&options, "{s@v}", "muted",
                        y_variant_new_variant(y_variant_new_boolean(1)));
  /* The third entry is made by hand: open starts a {sv}, the key and then the value go in, and
     close returns the builder to the array level. The order matters, as the entry's type puts the
     string first. */
  y_variant_builder_open(&options, Y_VARIANT_TYPE("{sv}"));
  y_variant_builder_add_value(&options, y_variant_new_string("title"));
  y_variant_builder_add(&options, "v", y_variant_new("(sd)", "Main", 0.25));
  y_variant_builder_close(&options);

  tags = y_variant_builder_new(Y_VARIANT_TYPE("as"));
  CHECK(y_variant_builder_ref(tags) == tags);
  y_variant_builder_unref(tags); /* back to one reference, which the call below drops */
  y_variant_builder_add(tags, "s", "alpha");
  y_variant_builder_add(tags, "s", "beta");

  /* "@a{sv}" takes the finished array, while "as" takes the builder and uses it up. A maybe number
     starts with a flag: 1, 7 makes just 7, and the closing 0 makes nothing. */
  record = y_variant_new("(s@a{sv}miasmi)", "main", y_variant_builder_end(&options), 1, 7, tags, 0);
  y_variant_builder_clear(&options); /* nothing left after _end */
  /* A new value is floating. Sinking it gives the caller one real reference, which main drops at
     the end. */
  return y_variant_ref_sink(record);
}

/* Each format decides who owns what comes out: "&s" lends the text inside the record, "@a{sv}"
   hands over a reference, "as" an iterator to free, and a plain "s" a copy to free. */
static void format_strings_and_iterators(YVariant *record) {
  const char *name = NULL, *key = NULL;
  YVariant *options = NULL, *value = NULL, *child;
  YVariantIter *tags = NULL, iter;
  yboolean has_count = 0, has_none = 1;
  yint32 count = 0, volume = 0;
  char *tag = NULL, *title = NULL;
  double level = 0;
  int n = 0;

  CHECK(strcmp(y_variant_get_type_string(record), "(sa{sv}miasmi)") == 0);
  /* Each maybe fills a flag and then a number; the NULL at the end says that the second number is
     not wanted. */
  y_variant_get(record, "(&s@a{sv}miasmi)", &name, &options, &has_count, &count, &tags, &has_none,
                NULL);
  CHECK(strcmp(name, "main") == 0 && has_count && count == 7 && !has_none);
  CHECK(y_variant_iter_n_children(tags) == 2);
  CHECK(y_variant_iter_next(tags, "s", &tag) && strcmp(tag, "alpha") == 0);
  y_free(tag);
  child = y_variant_iter_next_value(tags);
  CHECK(child && strcmp(y_variant_get_string(child, NULL), "beta") == 0);
  y_variant_unref(child);
  /* Both tags have been read, so either way of asking for another one reports the end. */
  CHECK(y_variant_iter_next_value(tags) == NULL && !y_variant_iter_next(tags, "s", &tag));
  y_variant_iter_free(tags);

  CHECK(y_variant_iter_init(&iter, options) == 3);
  /* The loop call drops the previous value when it moves on, so the body must not unref it, and
     key is borrowed. Each of the three values matches the ANY type and adds 1 to n. */
  while (y_variant_iter_loop(&iter, "{&sv}", &key, &value))
    n += y_variant_is_of_type(value, Y_VARIANT_TYPE_ANY);
  CHECK(n == 3);

  CHECK(y_variant_lookup(options, "volume", "i", &volume) && volume == 70);
  /* A lookup succeeds when both the key and the type fit: volume holds an int32, so asking for a
     string fails just as a missing key does. */
  CHECK(!y_variant_lookup(options, "volume", "s", &title));
  CHECK(!y_variant_lookup(options, "missing", "i", &volume));
  CHECK(y_variant_lookup(options, "title", "(sd)", &title, &level) && strcmp(title, "Main") == 0 &&
        level == 0.25);
  y_free(title);
  /* The result is the boolean itself, already out of its variant box, and comes with a reference
     to drop. */
  value = y_variant_lookup_value(options, "muted", Y_VARIANT_TYPE_BOOLEAN);
  CHECK(value && y_variant_get_boolean(value));
  y_variant_unref(value);
  y_variant_unref(options);

  /* The iterator that a get hands out over a tuple, and a whole value out
   * of it again. */
  y_variant_get(record, "r", &value);
  tags = y_variant_iter_new(value);
  /* The five members are the name, the options, the first maybe, the tags and the second maybe. */
  CHECK(y_variant_iter_n_children(tags) == 5);
  y_variant_iter_free(tags);
  y_variant_unref(value);
}

/* Passes its arguments on as a va_list, by address, to the building call. The result is still
   floating, so the caller has to sink it. */
static YVariant *new_from_list(const char *format, ...) {
  va_list args;
  YVariant *value;
  va_start(args, format);
  value = y_variant_new_va(format, NULL, &args);
  va_end(args);
  return value;
}

/* The reading counterpart of new_from_list: the variable arguments are the addresses to fill. */
static void get_from_list(YVariant *value, const char *format, ...) {
  va_list args;
  va_start(args, format);
  y_variant_get_va(value, format, NULL, &args);
  va_end(args);
}

static void va_list_forms(void) {
  /* The cast matters: a plain -5 would be passed as an int, while "x" reads 64 bits. 4000000000 is
     above the largest signed 32-bit number, so it comes back right only if "u" stays unsigned. */
  YVariant *pair = y_variant_ref_sink(new_from_list("(ux)", 4000000000u, (yint64)-5));
  yuint32 u = 0;
  yint64 x = 0;
  get_from_list(pair, "(ux)", &u, &x);
  CHECK(u == 4000000000u && x == -5);
  y_variant_unref(pair);
}

static int released = 0;
/* Adds the number that data points to. With a weight of 1, released is the count of release calls. */
static void count_release(void *data) { released += *(int *)data; }

static void stored_form(YVariant *record) {
  /* ("volume", 70): a length word, the text and its nul, padding to 4, then
   * the number, little-endian. */
  static const unsigned char expected[16] = {6,   0,   0, 0, 'v', 'o', 'l', 'u',
                                             'm', 'e', 0, 0, 70,  0,   0,   0};
  YVariant *pair = y_variant_ref_sink(y_variant_new("(si)", "volume", 70));
  /* Words of 64 bits keep the buffer aligned for the double in the record. Values made over it
     borrow these bytes, so it must outlive them and must not change while they are in use. */
  yuint64 storage[64];
  YVariant *copy, *from_bytes, *swapped, *reswapped;
  YBytes *bytes;
  ysize size;
  int weight = 1;

  CHECK(y_variant_get_size(pair) == 16 && memcmp(y_variant_get_data(pair), expected, 16) == 0);
  bytes = y_variant_get_data_as_bytes(pair);
  CHECK(y_bytes_get_size(bytes) == 16 && memcmp(y_bytes_get_data(bytes, NULL), expected, 16) == 0);
  from_bytes = y_variant_ref_sink(y_variant_new_from_bytes(Y_VARIANT_TYPE("(si)"), bytes, 1));
  y_bytes_unref(bytes);
  /* The bytes reference was dropped just above, yet the value still reads them, so it keeps its
     own hold on them. */
  CHECK(y_variant_equal(from_bytes, pair) && y_variant_hash(from_bytes) == y_variant_hash(pair));
  y_variant_unref(from_bytes);

  /* The nested record, stored, read back over the stored bytes without a
   * copy; the release runs once the last value over them is gone. */
  size = y_variant_get_size(record);
  CHECK(size <= sizeof storage);
  y_variant_store(record, storage);
  copy =
      y_variant_new_from_data(y_variant_get_type(record), storage, size, 0, count_release, &weight);
  CHECK(y_variant_is_floating(copy));
  /* Turns the floating reference into a real one without adding another, so the single unref below
     is the last one and triggers the release. */
  copy = y_variant_take_ref(copy);
  CHECK(!y_variant_is_floating(copy) && y_variant_equal(copy, record) &&
        y_variant_is_normal_form(copy));
  {
    char *printed = y_variant_print(copy, 1);
    /* Printing with types marks what the text alone leaves open: "@mi" tells a maybe holding 7
       from a plain 7, and gives the bare "nothing" its type. */
    CHECK(strcmp(printed,
                 "('main', {'volume': <70>, 'muted': <true>, 'title': <('Main', 0.25)>}, "
                 "@mi 7, ['alpha', 'beta'], @mi nothing)") == 0);
    y_free(printed);
  }
  /* Comparing and printing leave the bytes in use; the count moves from 0 to 1 at the unref. */
  CHECK(released == 0);
  y_variant_unref(copy);
  CHECK(released == 1);

  /* Bytes that are not the normal form: a string whose length runs past
   * the end reads as "", and the normal form is that of "". */
  memcpy(storage, "\x09\0\0\0a", 5);
  /* The length word says 9 but one byte follows it. The buffer can be used again because the copy
     over it is gone. */
  copy =
      y_variant_ref_sink(y_variant_new_from_data(Y_VARIANT_TYPE_STRING, storage, 5, 0, NULL, NULL));
  CHECK(!y_variant_is_normal_form(copy) && strcmp(y_variant_get_string(copy, NULL), "") == 0);
  swapped = y_variant_get_normal_form(copy);
  /* The normal form of "" is a length word of 0 and the nul: 4 + 1 = 5 bytes. */
  CHECK(y_variant_is_normal_form(swapped) && y_variant_get_size(swapped) == 5);
  y_variant_unref(swapped);
  y_variant_unref(copy);

  /* Byte order: every number swapped, swapping twice gives the value back. */
  copy = y_variant_ref_sink(y_variant_new("(qua{sx})", 0x0102, 0x01020304u, NULL));
  swapped = y_variant_byteswap(copy);
  {
    yuint16 q = 0;
    yuint32 u = 0;
    /* The NULL skips the dictionary, which was built empty from a NULL builder. */
    y_variant_get(swapped, "(qu@a{sx})", &q, &u, NULL);
    CHECK(q == 0x0201 && u == 0x04030201u);
  }
  reswapped = y_variant_byteswap(swapped);
  CHECK(y_variant_equal(reswapped, copy));
  y_variant_unref(reswapped);
  y_variant_unref(swapped);
  y_variant_unref(copy);
  y_variant_unref(pair);
}

static void fixed_arrays_and_strings(void) {
  static const yint32 numbers[] = {1, -2, 70000};
  const char *paths[] = {"/a", "/a/b", NULL};
  YVariant *array =
      y_variant_ref_sink(y_variant_new_fixed_array(Y_VARIANT_TYPE_INT32, numbers, 3, 4));
  YVariant *swapped = y_variant_byteswap(array), *objv, *bytestring;
  const yint32 *elements;
  const char **borrowed;
  char **copied;
  ysize n = 0;

  /* The elements are read in place, so the pointer is good only while array lives. The size passed
     must match the stored element, 4 bytes here. */
  elements = y_variant_get_fixed_array(array, &n, sizeof(yint32));
  CHECK(n == 3 && elements[1] == -2 && elements[2] == 70000);
  elements = y_variant_get_fixed_array(swapped, &n, sizeof(yint32));
  /* The first number, 1, is 0x00000001; with its four bytes reversed it is 0x01000000. */
  CHECK(n == 3 && elements[0] == 0x01000000);
  y_variant_unref(swapped);
  y_variant_unref(array);

  /* A length of -1 means that the list ends at its NULL. */
  objv = y_variant_ref_sink(y_variant_new_objv(paths, -1));
  CHECK(strcmp(y_variant_get_type_string(objv), "ao") == 0);
  borrowed = y_variant_get_strv(objv, &n);
  CHECK(n == 2 && strcmp(borrowed[1], "/a/b") == 0 && borrowed[2] == NULL);
  /* Frees the vector alone: its strings belong to objv, which must still be alive while they are
     read. */
  y_free(borrowed);
  copied = y_variant_dup_strv(objv, NULL);
  CHECK(strcmp(copied[0], "/a") == 0 && copied[2] == NULL);
  /* Here the strings are copies too, so the vector and its strings are freed together. */
  y_strfreev(copied);
  y_variant_unref(objv);

  bytestring = y_variant_ref_sink(y_variant_new_bytestring("raw"));
  CHECK(strcmp(y_variant_get_type_string(bytestring), "ay") == 0 &&
        strcmp(y_variant_get_bytestring(bytestring), "raw") == 0);
  y_variant_unref(bytestring);
}

static void compare_and_classify(void) {
  YVariant *a = y_variant_ref_sink(y_variant_new_int64(-3));
  YVariant *b = y_variant_ref_sink(y_variant_new_int64(2));
  YVariant *s = y_variant_ref_sink(y_variant_new_string("b"));
  YVariant *t = y_variant_ref_sink(y_variant_new_string("ab"));
  YVariant *tuple = y_variant_ref_sink(y_variant_new("()"));

  CHECK(y_variant_compare(a, b) < 0 && y_variant_compare(b, a) > 0 && y_variant_compare(a, a) == 0);
  /* Strings compare by their text and not by length: "b" comes after "ab". */
  CHECK(y_variant_compare(s, t) > 0);
  CHECK(y_variant_classify(a) == Y_VARIANT_CLASS_INT64 &&
        y_variant_classify(s) == Y_VARIANT_CLASS_STRING &&
        y_variant_classify(tuple) == Y_VARIANT_CLASS_TUPLE);
  CHECK(y_variant_get_size(tuple) == 0);
  y_variant_unref(tuple);
  y_variant_unref(t);
  y_variant_unref(s);
  y_variant_unref(b);
  y_variant_unref(a);
}

/* Misuse is reported as a critical message and the call returns its
 * failure value; the program goes on. */
static void misuse_is_reported(YVariant *record) {
  /* The 5 is a marker: if it is still there after the failed get, nothing was written. */
  yint32 count = 5;
  YVariantBuilder builder;

  y_variant_get(record, "(i)", &count);
  CHECK(count == 5);
  CHECK(y_variant_new("(s", "x") == NULL);
  /* "@s" asks for a finished string value, and an int32 is given. */
  CHECK(y_variant_new("(@si)", y_variant_new_int32(1), 2) == NULL);
  /* Tuples have no order, so the comparison reports misuse and returns 0, which does not mean
     equal here. */
  CHECK(y_variant_compare(record, record) == 0);
  y_variant_builder_init(&builder, Y_VARIANT_TYPE("ai"));
  /* The string does not fit "ai" and is refused, but the builder stays usable: the 1 added next is
     the one child counted below. */
  y_variant_builder_add(&builder, "s", "not a number");
  y_variant_builder_add(&builder, "i", 1);
  {
    YVariant *numbers = y_variant_ref_sink(y_variant_builder_end(&builder));
    CHECK(numbers && y_variant_n_children(numbers) == 1);
    y_variant_unref(numbers);
  }
}

/* One record serves three of the checks, so it is built before them and dropped after the last.
   The exit status is 1 if a check failed, else 0. */
int main(void) {
  YVariant *record;

  types();
  record = build_record();
  format_strings_and_iterators(record);
  va_list_forms();
  stored_form(record);
  fixed_arrays_and_strings();
  compare_and_classify();
  misuse_is_reported(record);
  y_variant_unref(record);
  printf("variant api: %d failures\n", failures);
  return failures != 0;
}
