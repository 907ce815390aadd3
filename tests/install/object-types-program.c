/* Types an application defines with the type macros: a derivable base with
 * private data and an interface, a final subtype overriding a virtual
 * method, properties of every kind and flag, enum and flags types, weak
 * pointers, object data and every signal control. Prints "ok GROUP" per
 * group and "FAILED ..." for each check that does not hold; the refused
 * calls' critical reports go to standard error. */
#include <ylem-object.h>

#include <stdio.h>
#include <string.h>

#include "check.h"

/* ---- An interface: something that can describe itself ---- */

Y_DECLARE_INTERFACE(ShopLabel, shop_label, SHOP, LABEL, YObject);

/* The parent interface comes first, as with class structures, and the describe slot is what
   shop_label_describe calls. */
struct _ShopLabelInterface {
  YTypeInterface parent_iface;
  const char *(*describe)(ShopLabel *self);
};

static const char *shop_label_describe_default(ShopLabel *self) {
  (void)self;
  return "something";
}

/* Fills the slot for the interface itself, so an implementing type that sets nothing answers
   "something". ShopItem replaces it in shop_item_label_init. */
static void shop_label_default_init(ShopLabelInterface *iface) {
  iface->describe = shop_label_describe_default;
}

/* Names YObject as the type an implementer must derive from. */
Y_DEFINE_INTERFACE(ShopLabel, shop_label, Y_TYPE_OBJECT);

/* Picks the function through the instance's class, so a ShopGift, which sets no describe of its
   own, answers with ShopItem's "an item". */
static const char *shop_label_describe(ShopLabel *self) {
  return SHOP_LABEL_GET_IFACE(self)->describe(self);
}

/* ---- Enumeration and flags types ---- */

typedef enum { SHOP_SIZE_SMALL = 1, SHOP_SIZE_LARGE = 5 } ShopSize;
/* Each member is a separate bit so that they combine with |; together they give the mask 1 | 2 | 4
   = 7 that test_properties checks. */
typedef enum { SHOP_WRAP_PAPER = 1, SHOP_WRAP_RIBBON = 2, SHOP_WRAP_CARD = 4 } ShopWrap;

/* Nothing is cached here: each call registers again and relies on a known name giving back the
   existing type. The table is static so that it outlives the call, and the entry with NULL names
   ends it. */
static YType shop_size_get_type(void) {
  static const YEnumValue values[] = {{SHOP_SIZE_SMALL, "SHOP_SIZE_SMALL", "small"},
                                      {SHOP_SIZE_LARGE, "SHOP_SIZE_LARGE", "large"},
                                      {0, NULL, NULL}};
  return y_enum_register_static("ShopSize", values);
}

static YType shop_wrap_get_type(void) {
  static const YFlagsValue values[] = {{SHOP_WRAP_PAPER, "SHOP_WRAP_PAPER", "paper"},
                                       {SHOP_WRAP_RIBBON, "SHOP_WRAP_RIBBON", "ribbon"},
                                       {SHOP_WRAP_CARD, "SHOP_WRAP_CARD", "card"},
                                       {0, NULL, NULL}};
  return y_flags_register_static("ShopWrap", values);
}

/* A boxed type: copied into and out of the property. */
typedef struct {
  int total;
} ShopReceipt;

/* Allocates with y_malloc to match y_free, which is registered as the free function. A flat copy
   is enough because the struct holds no pointers. */
static ypointer shop_receipt_copy(ypointer boxed) {
  ShopReceipt *copy = y_malloc(sizeof(ShopReceipt));
  *copy = *(ShopReceipt *)boxed;
  return copy;
}

static YType shop_receipt_get_type(void) {
  return y_boxed_type_register_static("ShopReceipt", shop_receipt_copy, y_free);
}

/* ---- A derivable base with private data and every kind of property ---- */

Y_DECLARE_DERIVABLE_TYPE(ShopItem, shop_item, SHOP, ITEM, YObject);

/* Subtypes override price by replacing this slot in their class_init; shop_item_price calls
   through it. */
struct _ShopItemClass {
  YObjectClass parent_class;
  int (*price)(ShopItem *self);
};

/* The item owns name, code, tags and receipt and holds a reference to partner, so the setter
   releases the old one on replacement and finalize releases the last. The other fields are plain
   values. */
typedef struct {
  yboolean boxed_up;
  yint count;
  yuint stock;
  yint64 serial;
  yuint64 barcode;
  ydouble weight;
  char *name;
  ShopSize size;
  yuint wrap;
  YObject *partner;
  YVariant *tags;
  ShopReceipt *receipt;
  char *code;
  yint rating;
} ShopItemPrivate;

/* PROP_0 occupies zero, so real ids start at 1. An id ties together the installed spec and its
   case in the setter and getter, and a new property needs all of these. */
enum {
  PROP_0,
  PROP_BOXED_UP,
  PROP_COUNT,
  PROP_STOCK,
  PROP_SERIAL,
  PROP_BARCODE,
  PROP_WEIGHT,
  PROP_NAME,
  PROP_SIZE,
  PROP_WRAP,
  PROP_PARTNER,
  PROP_TAGS,
  PROP_CODE,
  PROP_RATING,
  PROP_RECEIPT,
  PROP_MADE_AT
};

static const char *shop_item_describe(ShopLabel *self) {
  (void)self;
  return "an item";
}

static void shop_item_label_init(ShopLabelInterface *iface) {
  iface->describe = shop_item_describe;
}

/* The extra code runs as part of the type's registration. Y_ADD_PRIVATE is what makes
   shop_item_get_instance_private usable, and the interface line attaches the describe override. */
Y_DEFINE_TYPE_WITH_CODE(ShopItem, shop_item, Y_TYPE_OBJECT,
                        Y_ADD_PRIVATE(ShopItem)
                            Y_IMPLEMENT_INTERFACE(shop_label_get_type(), shop_item_label_init));

/* Counts from program start and is never reset, and test_types expects exactly 2, so that test has
   to run before others create items. */
static int items_finalized;

/* Releases what the item owns and then chains up. The parent's finalize goes last, because the
   private data must not be touched after it. */
static void shop_item_finalize(YObject *object) {
  ShopItemPrivate *priv = shop_item_get_instance_private(SHOP_ITEM(object));
  y_free(priv->name);
  y_free(priv->code);
  y_clear_object(&priv->partner);
  /* tags and receipt are not construct properties, so on an item where they were never set they
     are still NULL here. */
  if (priv->tags) y_variant_unref(priv->tags);
  if (priv->receipt) y_boxed_free(shop_receipt_get_type(), priv->receipt);
  items_finalized++;
  Y_OBJECT_CLASS(shop_item_parent_class)->finalize(object);
}

/* No range or type checks are needed: test_properties shows that a count of 101 or a string value
   is refused and the stored value stays. For construct properties this also runs while the object
   is being created. */
static void shop_item_set_property(YObject *object, yuint id, const YValue *value,
                                   YParamSpec *pspec) {
  ShopItemPrivate *priv = shop_item_get_instance_private(SHOP_ITEM(object));
  (void)pspec;
  switch (id) {
    case PROP_BOXED_UP: priv->boxed_up = y_value_get_boolean(value); break;
    case PROP_COUNT: priv->count = y_value_get_int(value); break;
    case PROP_STOCK: priv->stock = y_value_get_uint(value); break;
    case PROP_SERIAL: priv->serial = y_value_get_int64(value); break;
    case PROP_BARCODE: priv->barcode = y_value_get_uint64(value); break;
    case PROP_WEIGHT: priv->weight = y_value_get_double(value); break;
    case PROP_NAME:
      /* The item keeps a copy of its own, so the old one is freed before the pointer is
         overwritten; otherwise each change of name would leak a string. */
      y_free(priv->name);
      priv->name = y_value_dup_string(value);
      break;
    case PROP_SIZE: priv->size = (ShopSize)y_value_get_enum(value); break;
    case PROP_WRAP: priv->wrap = y_value_get_flags(value); break;
    /* Replaces the held reference in one step: the new partner is referenced and the old one
       released. A NULL value empties the slot. */
    case PROP_PARTNER: y_set_object(&priv->partner, y_value_get_object(value)); break;
    case PROP_TAGS:
      if (priv->tags) y_variant_unref(priv->tags);
      priv->tags = y_value_dup_variant(value);
      break;
    case PROP_RECEIPT:
      if (priv->receipt) y_boxed_free(shop_receipt_get_type(), priv->receipt);
      /* Duplicating goes through shop_receipt_copy, so the caller may change or discard its struct
         afterwards. */
      priv->receipt = y_value_dup_boxed(value);
      break;
    case PROP_CODE:
      y_free(priv->code);
      priv->code = y_value_dup_string(value);
      break;
    case PROP_RATING:
      /* The property has the explicit notify flag, so setting it sends no signal by itself.
         Comparing first means that setting 2 twice notifies once. */
      if (priv->rating != y_value_get_int(value)) {
        priv->rating = y_value_get_int(value);
        y_object_notify(object, "rating");
      }
      break;
    default: break;
  }
}

/* Mirrors the setter, with one extra case for the read-only "made-at". */
static void shop_item_get_property(YObject *object, yuint id, YValue *value, YParamSpec *pspec) {
  ShopItemPrivate *priv = shop_item_get_instance_private(SHOP_ITEM(object));
  (void)pspec;
  switch (id) {
    case PROP_BOXED_UP: y_value_set_boolean(value, priv->boxed_up); break;
    case PROP_COUNT: y_value_set_int(value, priv->count); break;
    case PROP_STOCK: y_value_set_uint(value, priv->stock); break;
    case PROP_SERIAL: y_value_set_int64(value, priv->serial); break;
    case PROP_BARCODE: y_value_set_uint64(value, priv->barcode); break;
    case PROP_WEIGHT: y_value_set_double(value, priv->weight); break;
    case PROP_NAME: y_value_set_string(value, priv->name); break;
    case PROP_SIZE: y_value_set_enum(value, priv->size); break;
    case PROP_WRAP: y_value_set_flags(value, priv->wrap); break;
    case PROP_PARTNER: y_value_set_object(value, priv->partner); break;
    case PROP_TAGS: y_value_set_variant(value, priv->tags); break;
    case PROP_CODE: y_value_set_string(value, priv->code); break;
    case PROP_RECEIPT: y_value_set_boxed(value, priv->receipt); break;
    case PROP_RATING: y_value_set_int(value, priv->rating); break;
    /* No field stands behind this property; its value is a constant, and the setter has no case
       for it. */
    case PROP_MADE_AT: y_value_set_string(value, "factory"); break;
    default: break;
  }
}

static int shop_item_price_default(ShopItem *self) {
  (void)self;
  return 10;
}

/* Runs for the class, not per instance. The order of installation is also the order in which the
   properties are listed, which is why test_properties finds "boxed-up" first. */
static void shop_item_class_init(ShopItemClass *klass) {
  YObjectClass *object_class = Y_OBJECT_CLASS(klass);
  object_class->finalize = shop_item_finalize;
  object_class->set_property = shop_item_set_property;
  object_class->get_property = shop_item_get_property;
  klass->price = shop_item_price_default;
  y_object_class_install_property(object_class, PROP_BOXED_UP,
                                  y_param_spec_boolean("boxed-up", "Boxed up", NULL, TRUE,
                                                       Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT));
  /* The allowed range is -5 to 100. As a construct property it is set on every new item, to 3 when
     the caller gives no value. */
  y_object_class_install_property(
      object_class, PROP_COUNT,
      y_param_spec_int("count", NULL, NULL, -5, 100, 3, Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT));
  /* Not a construct property, so the default of 0 is not applied to new items; they start with the
     7 from shop_item_init. */
  y_object_class_install_property(
      object_class, PROP_STOCK,
      y_param_spec_uint("stock", NULL, NULL, 0, 1000, 0, Y_PARAM_READWRITE));
  y_object_class_install_property(object_class, PROP_SERIAL,
                                  y_param_spec_int64("serial", NULL, NULL, -((yint64)1 << 40),
                                                     (yint64)1 << 40, 0, Y_PARAM_READWRITE));
  y_object_class_install_property(
      object_class, PROP_BARCODE,
      y_param_spec_uint64("barcode", NULL, NULL, 0, ~(yuint64)0, 0, Y_PARAM_READWRITE));
  y_object_class_install_property(object_class, PROP_WEIGHT,
                                  y_param_spec_double("weight", NULL, NULL, 0.0, 50.0, 1.5,
                                                      Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT));
  y_object_class_install_property(
      object_class, PROP_NAME,
      y_param_spec_string("name", NULL, NULL, "unnamed", Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT));
  /* Zero is not a member of ShopSize, so it is the construct default that gives a new item a valid
     size. */
  y_object_class_install_property(
      object_class, PROP_SIZE,
      y_param_spec_enum("size", NULL, NULL, shop_size_get_type(), SHOP_SIZE_SMALL,
                        Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT));
  /* The default names paper, but without the construct flag it is not stored, and a new item reads
     back 0. */
  y_object_class_install_property(object_class, PROP_WRAP,
                                  y_param_spec_flags("wrap", NULL, NULL, shop_wrap_get_type(),
                                                     SHOP_WRAP_PAPER, Y_PARAM_READWRITE));
  /* Accepts an item or a subtype such as ShopGift. */
  y_object_class_install_property(
      object_class, PROP_PARTNER,
      y_param_spec_object("partner", NULL, NULL, shop_item_get_type(), Y_PARAM_READWRITE));
  /* The type string "as" stands for an array of strings, matching the variant built with
     y_variant_new_strv in the test. */
  y_object_class_install_property(
      object_class, PROP_TAGS,
      y_param_spec_variant("tags", NULL, NULL, Y_VARIANT_TYPE("as"), NULL, Y_PARAM_READWRITE));
  /* Can be given while the object is created and not later, so the attempt to change "A-1" to
     "B-2" must fail. */
  y_object_class_install_property(
      object_class, PROP_CODE,
      y_param_spec_string("code", NULL, NULL, "none", Y_PARAM_READWRITE | Y_PARAM_CONSTRUCT_ONLY));
  /* Because of the explicit notify flag, listeners hear of a change just when
     shop_item_set_property calls y_object_notify. */
  y_object_class_install_property(
      object_class, PROP_RATING,
      y_param_spec_int("rating", NULL, NULL, 0, 5, 0, Y_PARAM_READWRITE | Y_PARAM_EXPLICIT_NOTIFY));
  y_object_class_install_property(
      object_class, PROP_RECEIPT,
      y_param_spec_boxed("receipt", NULL, NULL, shop_receipt_get_type(), Y_PARAM_READWRITE));
  y_object_class_install_property(
      object_class, PROP_MADE_AT,
      y_param_spec_string("made-at", "Made at", "Where it was made", NULL, Y_PARAM_READABLE));
}

/* Runs before the properties given at creation are applied: an item created with a stock of 12
   reads 12, not 7. */
static void shop_item_init(ShopItem *self) {
  ShopItemPrivate *priv = shop_item_get_instance_private(self);
  priv->stock = 7;
}

/* Calls through the instance's class, so the same call gives 10 for a plain item and 15 for a
   gift. */
static int shop_item_price(ShopItem *self) { return SHOP_ITEM_GET_CLASS(self)->price(self); }

/* ---- A final subtype overriding the virtual method ---- */

Y_DECLARE_FINAL_TYPE(ShopGift, shop_gift, SHOP, GIFT, ShopItem);

/* The whole parent instance comes first, so a gift can be used wherever an item is expected. */
struct _ShopGift {
  ShopItem parent_instance;
  int extra;
};

Y_DEFINE_TYPE(ShopGift, shop_gift, shop_item_get_type());

/* Takes the parent's function from the parent class, giving 10 + 5 = 15. Calling shop_item_price
   here would dispatch back to this function and never end. */
static int shop_gift_price(ShopItem *self) {
  /* The parent's price plus the gift's own extra. */
  return SHOP_ITEM_CLASS(shop_gift_parent_class)->price(self) + SHOP_GIFT(self)->extra;
}

/* Replaces price alone; finalize, the property functions and the interface are inherited from
   ShopItem. */
static void shop_gift_class_init(ShopGiftClass *klass) {
  SHOP_ITEM_CLASS(klass)->price = shop_gift_price;
}

static void shop_gift_init(ShopGift *self) { self->extra = 5; }

/* ---- Checks ---- */

static char notified[256];

/* Appends each property name and a semicolon, so one string comparison checks both which
   notifications came and in what order. Tests empty the buffer before each expected sequence. */
static void on_notify(YObject *object, YParamSpec *pspec, ypointer data) {
  (void)object;
  (void)data;
  strncat(notified, y_param_spec_get_name(pspec), sizeof notified - strlen(notified) - 2);
  strcat(notified, ";");
}

static void test_types(void) {
  ShopGift *gift = y_object_new(shop_gift_get_type(), NULL);
  ShopItem *item = y_object_new(shop_item_get_type(), NULL);
  YType *interfaces;
  yuint n = 0;

  CHECK(SHOP_IS_ITEM(gift) && SHOP_IS_GIFT(gift) && !SHOP_IS_GIFT(item));
  CHECK(SHOP_IS_LABEL(gift) && SHOP_IS_LABEL(item));
  CHECK(y_type_is_a(shop_gift_get_type(), shop_label_get_type()));
  CHECK(!y_type_is_a(Y_TYPE_OBJECT, shop_label_get_type()));
  CHECK(Y_TYPE_IS_INTERFACE(shop_label_get_type()));
  CHECK(y_type_parent(shop_label_get_type()) == Y_TYPE_INTERFACE);
  /* ShopGift does not mention the interface itself, so this answer shows that a subtype inherits
     the implementation. */
  CHECK(strcmp(shop_label_describe(SHOP_LABEL(gift)), "an item") == 0);
  CHECK(shop_item_price(item) == 10);
  CHECK(shop_item_price(SHOP_ITEM(gift)) == 15);
  CHECK(SHOP_IS_ITEM_CLASS(SHOP_ITEM_GET_CLASS(gift)));
  CHECK(Y_OBJECT_GET_CLASS(gift) == y_type_class_ref(shop_gift_get_type()));
  /* The list holds inherited interfaces too, ends with a zero entry that n does not count, and
     belongs to the caller. */
  interfaces = y_type_interfaces(shop_gift_get_type(), &n);
  CHECK(n == 1 && interfaces[0] == shop_label_get_type() && interfaces[1] == 0);
  y_free(interfaces);

  /* Private data of each instance is its own and survives subtyping. */
  CHECK(((ShopItemPrivate *)shop_item_get_instance_private(SHOP_ITEM(gift)))->stock == 7);
  ((ShopItemPrivate *)shop_item_get_instance_private(item))->stock = 9;
  CHECK(((ShopItemPrivate *)shop_item_get_instance_private(SHOP_ITEM(gift)))->stock == 7);

  /* Defining again (a module loaded twice) finds the registered types. */
  CHECK(y_type_define_static(Y_TYPE_OBJECT, "ShopItem", 0, NULL, 0, NULL, Y_TYPE_FLAG_NONE, NULL) ==
        shop_item_get_type());
  CHECK(y_enum_register_static("ShopSize", NULL) == 0); /* a NULL table is refused */
  /* The refused call above must not have disturbed the type registered earlier under that name. */
  CHECK(shop_size_get_type() == y_type_from_name("ShopSize"));

  /* A wrong cast is reported, not fatal. */
  CHECK(SHOP_GIFT(item) == (ShopGift *)item);
  y_object_unref(item);
  y_object_unref(gift);
  /* The gift counts as well, because its destruction runs ShopItem's finalize, so one item and one
     gift make two. */
  CHECK(items_finalized == 2);
  printf("ok derivable and final types with an interface and private data\n");
}

static void test_properties(void) {
  ShopItem *partner = y_object_new(shop_item_get_type(), NULL);
  /* Mixes a construct property, a construct-only one and an ordinary one, all given at creation.
     The NULL ends the list of names and values. */
  ShopItem *item =
      y_object_new(shop_item_get_type(), "count", 42, "code", "A-1", "stock", 12, NULL);
  yboolean boxed_up = FALSE;
  yint count = 0;
  yuint stock = 0;
  yint64 serial = 0;
  yuint64 barcode = 0;
  ydouble weight = 0;
  char *name = NULL, *code = NULL, *made_at = NULL;
  yint size = 0;
  yuint wrap = 0;
  ShopItem *got_partner = NULL;
  YVariant *tags = NULL;
  YValue value = Y_VALUE_INIT;
  YParamSpec *pspec;
  YParamSpec **all;
  yuint n = 0;

  /* Construct properties: given or at their defaults. */
  y_object_get(item, "boxed-up", &boxed_up, "count", &count, "stock", &stock, "weight", &weight,
               "name", &name, "code", &code, "size", &size, "wrap", &wrap, NULL);
  /* boxed_up and weight were not given and show their defaults, while count and stock show the
     values passed in. */
  CHECK(boxed_up == TRUE && count == 42 && stock == 12 && weight == 1.5);
  CHECK(strcmp(name, "unnamed") == 0 && strcmp(code, "A-1") == 0);
  CHECK(size == SHOP_SIZE_SMALL && wrap == 0); /* wrap is not a construct property */
  /* y_object_get hands out copies of strings, so the caller frees them. */
  y_free(name);
  y_free(code);

  /* "boxed_up" with an underscore must reach the property installed as "boxed-up". The 64-bit
     values are cast because nothing converts arguments passed through "...". */
  y_object_set(item, "boxed_up", FALSE, "serial", -((yint64)1 << 39), "barcode", ~(yuint64)0,
               "weight", 2.25, "name", "Kite", "partner", partner, "tags",
               y_variant_new_strv((const char *const[]){"red", "light"}, 2), NULL);
  y_object_get(item, "boxed-up", &boxed_up, "serial", &serial, "barcode", &barcode, "weight",
               &weight, "name", &name, "partner", &got_partner, "tags", &tags, "made-at", &made_at,
               NULL);
  CHECK(!boxed_up && serial == -((yint64)1 << 39) && barcode == ~(yuint64)0);
  CHECK(weight == 2.25 && strcmp(name, "Kite") == 0 && got_partner == partner);
  CHECK(tags && y_variant_n_children(tags) == 2 && strcmp(made_at, "factory") == 0);
  y_free(name);
  y_free(made_at);
  /* Reading an object property yields a new reference, which has to be dropped here or the partner
     would never be finalized. */
  y_object_unref(got_partner);
  y_variant_unref(tags);
  {
    ShopReceipt receipt = {12}, *got = NULL;
    y_object_set(item, "receipt", &receipt, NULL);
    /* Clearing the local struct after the set shows that the property holds its own copy: the
       value read back is still 12. */
    receipt.total = 0;
    y_object_get(item, "receipt", &got, NULL);
    CHECK(got && got != &receipt && got->total == 12);
    y_boxed_free(shop_receipt_get_type(), got);
  }

  /* Enum and flags properties by nick. */
  {
    YEnumClass *sizes = y_type_class_ref(shop_size_get_type());
    YFlagsClass *wraps = y_type_class_ref(shop_wrap_get_type());
    YEnumValue *large = y_enum_get_value_by_nick(sizes, "large");
    CHECK(large && large->value == SHOP_SIZE_LARGE);
    CHECK(y_enum_get_value_by_name(sizes, "SHOP_SIZE_SMALL")->value == SHOP_SIZE_SMALL);
    CHECK(y_enum_get_value_by_nick(sizes, "medium") == NULL);
    /* Minimum and maximum come from the members 1 and 5, and the terminating entry is not counted. */
    CHECK(sizes->minimum == 1 && sizes->maximum == 5 && sizes->n_values == 2);
    CHECK(wraps->mask == 7 && wraps->n_values == 3);
    /* Ribbon and card combine to 2 | 4 = 6, and the list is closed by NULL as usual. */
    y_object_set(item, "size", large->value, "wrap",
                 y_flags_get_value_by_nick(wraps, "ribbon")->value |
                     y_flags_get_value_by_name(wraps, "SHOP_WRAP_CARD")->value,
                 NULL);
    y_object_get(item, "size", &size, "wrap", &wrap, NULL);
    CHECK(strcmp(y_enum_get_value(sizes, size)->value_nick, "large") == 0);
    CHECK(wrap == (SHOP_WRAP_RIBBON | SHOP_WRAP_CARD));
    /* For 6 the paper bit is clear, so the first table entry that matches is ribbon. */
    CHECK(strcmp(y_flags_get_first_value(wraps, wrap)->value_nick, "ribbon") == 0);
    /* A number that is no value of the enumeration, bits no flag names. */
    y_object_set(item, "size", 3, NULL);
    /* 8 lies outside the mask 7, so the earlier 6 must remain. The size 3 above lies between
       minimum and maximum but names no member, so a range check alone would not refuse it. */
    y_object_set(item, "wrap", 8u, NULL);
    y_object_get(item, "size", &size, "wrap", &wrap, NULL);
    CHECK(size == SHOP_SIZE_LARGE && wrap == (SHOP_WRAP_RIBBON | SHOP_WRAP_CARD));
  }

  /* Refused: construct-only after construction, read-only, out of range,
   * unknown names, values of the wrong type. Each leaves the value alone. */
  y_object_set(item, "code", "B-2", NULL);
  y_object_set(item, "made-at", "home", NULL);
  y_object_set(item, "count", 101, NULL);
  y_object_set(item, "no-such-property", 1, NULL);
  /* Builds a string value for an integer property; count has to stay at 42. */
  y_value_init(&value, Y_TYPE_STRING);
  y_value_set_string(&value, "many");
  y_object_set_property(Y_OBJECT(item), "count", &value);
  y_value_unset(&value);
  y_object_set(item, "partner", item, NULL); /* fits: an item */
  /* Breaks the cycle made by the line before, where the item held a reference to itself and could
     not have been finalized. */
  y_object_set(item, "partner", NULL, NULL);
  y_object_get(item, "code", &code, "count", &count, NULL);
  CHECK(strcmp(code, "A-1") == 0 && count == 42);
  y_free(code);

  /* y_object_get_property into a zeroed value, and into a wider one. */
  y_object_get_property(Y_OBJECT(item), "count", &value);
  /* The zeroed value has taken on the property's own type, int. */
  CHECK(Y_VALUE_HOLDS(&value, Y_TYPE_INT) && y_value_get_int(&value) == 42);
  y_value_unset(&value);
  /* This value is set up for the base type YObject, and a ShopItem fits in it because it derives
     from YObject. */
  y_value_init(&value, Y_TYPE_OBJECT);
  y_object_set(item, "partner", partner, NULL);
  y_object_get_property(Y_OBJECT(item), "partner", &value);
  CHECK(y_value_get_object(&value) == partner);
  y_value_unset(&value);
  y_value_init(&value, Y_TYPE_INT);
  y_value_set_int(&value, 4);
  y_object_set_property(Y_OBJECT(item), "stock", &value); /* an int for a uint property */
  y_value_unset(&value);

  /* The lookup also accepts the underscore spelling and returns the spec under its installed name. */
  pspec = y_object_class_find_property(Y_OBJECT_GET_CLASS(item), "made_at");
  CHECK(pspec && strcmp(y_param_spec_get_name(pspec), "made-at") == 0);
  CHECK(strcmp(y_param_spec_get_nick(pspec), "Made at") == 0);
  CHECK(strcmp(y_param_spec_get_blurb(pspec), "Where it was made") == 0);
  CHECK(y_object_class_find_property(Y_OBJECT_GET_CLASS(item), "nothing") == NULL);
  all = y_object_class_list_properties(Y_OBJECT_GET_CLASS(item), &n);
  /* Fifteen ids run from PROP_BOXED_UP to PROP_MADE_AT. The array has a closing NULL that n leaves
     out, and the caller frees the array but not the specs in it. */
  CHECK(n == 15 && strcmp(y_param_spec_get_name(all[0]), "boxed-up") == 0 && all[15] == NULL);
  y_free(all);
  y_value_init(&value, Y_TYPE_INT);
  y_param_value_set_default(y_object_class_find_property(Y_OBJECT_GET_CLASS(item), "count"),
                            &value);
  CHECK(y_value_get_int(&value) == 3);
  /* -6 is one below the minimum of -5. */
  y_value_set_int(&value, -6);
  CHECK(!y_param_value_is_valid(y_object_class_find_property(Y_OBJECT_GET_CLASS(item), "count"),
                                &value));
  y_value_unset(&value);
  /* A default outside the range makes no parameter spec. */
  CHECK(y_param_spec_int("bad", NULL, NULL, 0, 5, 9, Y_PARAM_READWRITE) == NULL);
  /* A property name may not start with a digit. */
  CHECK(y_param_spec_boolean("9lives", NULL, NULL, FALSE, Y_PARAM_READWRITE) == NULL);

  y_object_unref(item);
  /* The item still referred to the partner when it was released, and its finalize dropped that
     reference, so this one is the last. */
  y_object_unref(partner);
  printf("ok properties of every kind, with their flags and refusals\n");
}

static void test_notify(void) {
  ShopItem *item = y_object_new(shop_item_get_type(), NULL);
  notified[0] = '\0';
  /* Connected after creation, so notifications from the construct properties are not in the
     expected strings. */
  y_signal_connect(item, "notify", Y_CALLBACK(on_notify), NULL);
  y_object_set(item, "count", 5, NULL);
  y_object_set(item, "count", 6, "name", "x", NULL);
  CHECK(strcmp(notified, "count;count;name;") == 0);

  /* Explicit notify: only when the class says the value changed. */
  notified[0] = '\0';
  /* A new item's rating is 0, so the first call changes it and the second finds 2 already stored. */
  y_object_set(item, "rating", 2, NULL);
  y_object_set(item, "rating", 2, NULL);
  CHECK(strcmp(notified, "rating;") == 0);

  /* Frozen: nothing until the last thaw, then each property once. */
  notified[0] = '\0';
  /* Freezes nest, so two of them need two thaws before anything is sent. */
  y_object_freeze_notify(Y_OBJECT(item));
  y_object_freeze_notify(Y_OBJECT(item));
  y_object_set(item, "count", 7, NULL);
  y_object_set(item, "weight", 3.0, NULL);
  y_object_set(item, "count", 8, NULL);
  y_object_thaw_notify(Y_OBJECT(item));
  CHECK(notified[0] == '\0');
  y_object_thaw_notify(Y_OBJECT(item));
  /* count was set twice but is reported once, and the order follows the first change of each
     property. */
  CHECK(strcmp(notified, "count;weight;") == 0);

  /* A detailed connection hears its own property only. */
  notified[0] = '\0';
  /* The connection without a detail must go first, or it would also record the change of count
     below. */
  y_signal_handlers_disconnect_by_func(item, Y_CALLBACK(on_notify), NULL);
  y_signal_connect(item, "notify::weight", Y_CALLBACK(on_notify), NULL);
  y_object_set(item, "count", 9, "weight", 4.0, NULL);
  /* Asks for a notification without changing the value, which accounts for the second "weight;" in
     the expected string. */
  y_object_notify_by_pspec(Y_OBJECT(item),
                           y_object_class_find_property(Y_OBJECT_GET_CLASS(item), "weight"));
  CHECK(strcmp(notified, "weight;weight;") == 0);
  y_object_unref(item);
  printf("ok notify once per change, held while frozen\n");
}

static int weak_calls;
/* The test registers this function twice with different data. If the NULL registration were still
   in place, the data check here would fail. */
static void on_weak(ypointer data, YObject *where) {
  CHECK(data == &weak_calls && where != NULL);
  weak_calls++;
}
static int destroyed;
/* Counts without freeing, since the data are string literals. */
static void on_destroy(ypointer data) {
  CHECK(strcmp(data, "label") == 0 || strcmp(data, "second") == 0);
  destroyed++;
}

static void test_ownership(void) {
  ShopItem *item = y_object_new(shop_item_get_type(), NULL);
  ShopItem *other = y_object_new(shop_item_get_type(), NULL);
  ShopItem *kept = NULL;
  /* Both start as plain addresses of the item; at the end, the one still registered must be NULL
     and the other unchanged. */
  ypointer weak = item, weak_removed = item;

  y_object_add_weak_pointer(Y_OBJECT(item), &weak);
  y_object_add_weak_pointer(Y_OBJECT(item), &weak_removed);
  /* Takes the address of weak_removed off the item's list, so the item will not write to that
     variable when it dies. */
  y_object_remove_weak_pointer(Y_OBJECT(item), &weak_removed);
  y_object_weak_ref(Y_OBJECT(item), on_weak, &weak_calls);
  y_object_weak_ref(Y_OBJECT(item), on_weak, NULL);
  /* Function and data together identify a weak reference, so this removes the second registration
     and leaves the first. */
  y_object_weak_unref(Y_OBJECT(item), on_weak, NULL);
  y_object_set_data(Y_OBJECT(item), "plain", &weak_calls);
  y_object_set_data_full(Y_OBJECT(item), "label", "label", on_destroy);
  CHECK(y_object_get_data(Y_OBJECT(item), "plain") == &weak_calls);
  CHECK(strcmp(y_object_get_data(Y_OBJECT(item), "label"), "label") == 0);
  /* Replacing data under the same key runs the destroy function on the old value at once, so
     destroyed is already 1 while the item is alive. */
  y_object_set_data_full(Y_OBJECT(item), "label", "second", on_destroy);
  CHECK(destroyed == 1);
  y_object_set_data(Y_OBJECT(item), "plain", NULL);
  CHECK(y_object_get_data(Y_OBJECT(item), "plain") == NULL);
  CHECK(y_object_get_data(Y_OBJECT(item), "missing") == NULL);

  /* The result says whether the pointer changed: true on the first set, false when the same object
     is set again. */
  CHECK(y_set_object(&kept, item));
  CHECK(!y_set_object(&kept, item));
  /* Switching to the other object releases the reference held on the item, so the unref below is
     the one that finalizes it. */
  CHECK(y_set_object(&kept, other) && kept == other);
  y_clear_object(&kept);
  /* A second clear finds NULL and must do nothing. */
  y_clear_object(&kept);
  CHECK(kept == NULL);

  y_object_unref(item);
  /* weak_removed now holds the address of a dead object; it may be compared like this but not
     followed. */
  CHECK(weak == NULL && weak_removed == item);
  /* The item's end triggers the remaining weak callback and destroys "second", bringing destroyed
     from 1 to 2. */
  CHECK(weak_calls == 1 && destroyed == 2);
  y_object_unref(other);
  printf("ok weak references and pointers, object data, clear and set\n");
}

/* ---- Signal controls ---- */

static char heard[128];
/* Like heard, its address serves as handler data; on_first uses it to choose how to stop the
   emission, and the value is not read. */
static int heard_by_id;
/* Appends as much as fits and leaves one byte for the terminating NUL that strncat adds. */
static void hear(const char *what) { strncat(heard, what, sizeof heard - strlen(heard) - 1); }
/* The data pointer selects the behaviour: NULL lets the emission go on, &heard stops it by name
   and detail, and &heard_by_id stops it by signal id with detail 0. */
static void on_first(YObject *object, YParamSpec *pspec, ypointer data) {
  (void)pspec;
  (void)data;
  /* Recorded before stopping, so the handler that ends the emission still appears in the string. */
  hear("first;");
  if (data == (ypointer)&heard) y_signal_stop_emission_by_name(object, "notify::count");
  if (data == (ypointer)&heard_by_id)
    y_signal_stop_emission(object, y_signal_lookup("notify", Y_TYPE_OBJECT), 0);
}
static void on_second(YObject *object, YParamSpec *pspec, ypointer data) {
  (void)object;
  (void)pspec;
  (void)data;
  hear("second;");
}
static void on_after(YObject *object, YParamSpec *pspec, ypointer data) {
  (void)object;
  (void)pspec;
  (void)data;
  hear("after;");
}
/* A swapped connection exchanges the ends of the argument list, so the data comes first and the
   instance last. */
static void on_swapped(ypointer data, YParamSpec *pspec, YObject *object) {
  (void)pspec;
  CHECK(data == (ypointer)&heard && SHOP_IS_ITEM(object));
  hear("swapped;");
}

static void test_signal_controls(void) {
  ShopItem *item = y_object_new(shop_item_get_type(), NULL);
  /* The signal belongs to YObject and is found through the subtype; on_first looks it up on
     YObject itself. */
  yuint notify = y_signal_lookup("notify", shop_item_get_type());
  YQuark count = y_quark_from_string("count");
  yulong after, first, second;
  YClosure *closure;
  yulong by_closure;

  /* Connected before the others yet expected last, since it is registered to run after the
     ordinary handlers. */
  after = y_signal_connect_after(item, "notify::count", Y_CALLBACK(on_after), NULL);
  first = y_signal_connect(item, "notify::count", Y_CALLBACK(on_first), NULL);
  second = y_signal_connect(item, "notify::count", Y_CALLBACK(on_second), NULL);
  y_signal_connect_swapped(item, "notify::count", Y_CALLBACK(on_swapped), &heard);
  /* Emits the signal without setting the property, which keeps these checks independent of its
     value. */
  y_object_notify(Y_OBJECT(item), "count");
  CHECK(strcmp(heard, "first;second;swapped;after;") == 0);

  /* Blocked twice, unblocked twice. */
  heard[0] = '\0';
  y_signal_handler_block(item, first);
  y_signal_handler_block(item, first);
  /* Blocks are counted, so after two blocks and one unblock the handler stays silent in the next
     emission. */
  y_signal_handler_unblock(item, first);
  y_object_notify(Y_OBJECT(item), "count");
  CHECK(strcmp(heard, "second;swapped;after;") == 0);
  y_signal_handler_unblock(item, first);
  y_signal_handler_unblock(item, first); /* not blocked: refused */

  /* Pending: a detailed handler counts for its detail only. */
  CHECK(y_signal_has_handler_pending(item, notify, count, FALSE));
  /* The handlers are connected for "count", so neither another detail nor a detail of 0 finds one. */
  CHECK(!y_signal_has_handler_pending(item, notify, y_quark_from_string("name"), FALSE));
  CHECK(!y_signal_has_handler_pending(item, notify, 0, FALSE));

  /* By data and by function. */
  CHECK(y_signal_handlers_disconnect_by_data(item, &heard) == 1);
  /* Function and data must both match, which leaves on_first and on_after connected. */
  CHECK(y_signal_handlers_disconnect_by_func(item, Y_CALLBACK(on_second), NULL) == 1);
  CHECK(!y_signal_handler_is_connected(item, second));
  CHECK(y_signal_handlers_disconnect_by_func(item, Y_CALLBACK(on_second), NULL) == 0);

  /* Stopping: a handler that stops the emission is the last one called. */
  heard[0] = '\0';
  y_signal_handler_disconnect(item, first);
  /* Connected ahead of on_second this time, so stopping in on_first keeps both on_second and
     on_after from running. */
  first = y_signal_connect(item, "notify::count", Y_CALLBACK(on_first), &heard);
  y_signal_connect(item, "notify::count", Y_CALLBACK(on_second), NULL);
  y_object_notify(Y_OBJECT(item), "count");
  CHECK(strcmp(heard, "first;") == 0);
  /* Removes on_first but not on_second. The on_first connected next therefore comes after
     on_second, and the expected string becomes "second;first;". */
  y_signal_handlers_disconnect_by_data(item, &heard);
  heard[0] = '\0';
  y_signal_connect(item, "notify::count", Y_CALLBACK(on_first), &heard_by_id);
  y_object_notify(Y_OBJECT(item), "count"); /* stopped by id: "after" is not reached */
  CHECK(strcmp(heard, "second;first;") == 0);
  y_signal_handlers_disconnect_by_data(item, &heard_by_id);
  /* From here on_after is the one handler left, so blocking it tests the pending query for blocked
     handlers on its own. */
  y_signal_handlers_disconnect_by_func(item, Y_CALLBACK(on_second), NULL);

  /* Blocked handlers still pending when asked so. */
  y_signal_handler_block(item, after);
  /* The last argument asks for blocked handlers to be counted too. */
  CHECK(y_signal_has_handler_pending(item, notify, count, TRUE));
  y_signal_handler_unblock(item, after);

  /* An invalidated closure's handler is gone; a sunk non-floating closure
   * keeps its owner's reference. */
  closure = y_cclosure_new(Y_CALLBACK(on_second), NULL, NULL);
  /* Adds a reference of our own, so that the closure can still be used and released here after its
     handler has gone. */
  y_closure_ref(closure);
  y_closure_sink(closure); /* drops the floating reference: ours stays */
  y_closure_sink(closure); /* no floating reference left: nothing happens */
  /* FALSE places the handler among the ordinary ones, before those connected to run after. */
  by_closure = y_signal_connect_closure(item, "notify::count", closure, FALSE);
  CHECK(y_signal_handler_is_connected(item, by_closure));
  /* Invalidating the closure also disconnects the handler built on it, with no separate disconnect
     call. */
  y_closure_invalidate(closure);
  CHECK(!y_signal_handler_is_connected(item, by_closure));
  heard[0] = '\0';
  y_object_notify(Y_OBJECT(item), "count");
  /* Had the closure still been connected, "second;" would come before "after;". */
  CHECK(strcmp(heard, "after;") == 0);
  y_closure_unref(closure);
  y_object_unref(item);
  printf("ok signal controls\n");
}

/* test_types goes first because it compares items_finalized with an absolute count. A failed check
   does not stop the later groups; it is reflected in the exit status and in the absence of the
   closing line. */
int main(void) {
  test_types();
  test_properties();
  test_notify();
  test_ownership();
  test_signal_controls();
  if (failures) return 1;
  printf("all checks passed\n");
  return 0;
}
