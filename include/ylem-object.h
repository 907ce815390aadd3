/* The Ylem object system: a registry of types, reference-counted objects,
 * typed values, closures and signals. Marshallers written by ylem-genmarshal
 * include this header and run inside its signal emissions.
 *
 *   typedef struct { YObject parent; int level; } Meter;
 *   typedef struct { YObjectClass parent_class; } MeterClass;
 *   YType t = y_type_register_static_simple (Y_TYPE_OBJECT, "Meter",
 *       sizeof (MeterClass), NULL, sizeof (Meter), NULL, 0);
 *   yuint id = y_signal_new ("moved", t, Y_SIGNAL_RUN_LAST, 0, NULL, NULL,
 *       y_cclosure_marshal_VOID__INT, Y_TYPE_NONE, 1, Y_TYPE_INT);
 *   Meter *m = y_object_new (t, NULL);
 *   y_signal_connect (m, "moved", Y_CALLBACK (on_moved), NULL);
 *   y_signal_emit (m, id, 0, 42);
 *   y_object_unref (m);
 *
 * A broken precondition (a NULL instance, an unknown signal, a value of the
 * wrong type) is a critical report naming the expression; the call then
 * returns without effect. Handlers may emit, connect and disconnect (their
 * own handler too) and drop the last reference to the instance while an
 * emission runs. */
#ifndef YLEM_OBJECT_H
#define YLEM_OBJECT_H

#include <stdarg.h>
#include <ylem.h>
#include <ylem/ylog.h>
#include <ylem/ymem.h>
#include <ylem/ytypes.h>
#include <ylem/yvariant.h>

Y_BEGIN_DECLS

#ifndef Y_GNUC_NULL_TERMINATED
#if defined(__GNUC__)
#define Y_GNUC_NULL_TERMINATED __attribute__((sentinel))
#else
#define Y_GNUC_NULL_TERMINATED
#endif
#endif

/* ---- Types ---- */

typedef yuint32 YType;

#define Y_TYPE_FUNDAMENTAL_SHIFT 2
#define Y_TYPE_MAKE_FUNDAMENTAL(x) ((YType)((x) << Y_TYPE_FUNDAMENTAL_SHIFT))
#define Y_TYPE_FUNDAMENTAL_MAX Y_TYPE_MAKE_FUNDAMENTAL(255)

#define Y_TYPE_INVALID Y_TYPE_MAKE_FUNDAMENTAL(0)
#define Y_TYPE_NONE Y_TYPE_MAKE_FUNDAMENTAL(1)
#define Y_TYPE_INTERFACE Y_TYPE_MAKE_FUNDAMENTAL(2)
#define Y_TYPE_CHAR Y_TYPE_MAKE_FUNDAMENTAL(3)
#define Y_TYPE_UCHAR Y_TYPE_MAKE_FUNDAMENTAL(4)
#define Y_TYPE_BOOLEAN Y_TYPE_MAKE_FUNDAMENTAL(5)
#define Y_TYPE_INT Y_TYPE_MAKE_FUNDAMENTAL(6)
#define Y_TYPE_UINT Y_TYPE_MAKE_FUNDAMENTAL(7)
#define Y_TYPE_LONG Y_TYPE_MAKE_FUNDAMENTAL(8)
#define Y_TYPE_ULONG Y_TYPE_MAKE_FUNDAMENTAL(9)
#define Y_TYPE_INT64 Y_TYPE_MAKE_FUNDAMENTAL(10)
#define Y_TYPE_UINT64 Y_TYPE_MAKE_FUNDAMENTAL(11)
#define Y_TYPE_ENUM Y_TYPE_MAKE_FUNDAMENTAL(12)
#define Y_TYPE_FLAGS Y_TYPE_MAKE_FUNDAMENTAL(13)
#define Y_TYPE_FLOAT Y_TYPE_MAKE_FUNDAMENTAL(14)
#define Y_TYPE_DOUBLE Y_TYPE_MAKE_FUNDAMENTAL(15)
#define Y_TYPE_STRING Y_TYPE_MAKE_FUNDAMENTAL(16)
#define Y_TYPE_POINTER Y_TYPE_MAKE_FUNDAMENTAL(17)
#define Y_TYPE_BOXED Y_TYPE_MAKE_FUNDAMENTAL(18)
#define Y_TYPE_PARAM Y_TYPE_MAKE_FUNDAMENTAL(19)
#define Y_TYPE_OBJECT Y_TYPE_MAKE_FUNDAMENTAL(20)
#define Y_TYPE_VARIANT Y_TYPE_MAKE_FUNDAMENTAL(21)

/* The first member of every class struct. */
typedef struct {
  YType y_type;
} YTypeClass;

/* The first member of every instance struct. */
typedef struct {
  YTypeClass *y_class;
} YTypeInstance;

typedef enum {
  Y_TYPE_FLAG_NONE = 0,
  Y_TYPE_FLAG_ABSTRACT = 1 << 4 /* y_object_new refuses it */
} YTypeFlags;

/* Run once when the class is made, after the parent's class was copied in. */
typedef void (*YClassInitFunc)(ypointer klass, ypointer class_data);
/* Run for each new instance, the parent's first. */
typedef void (*YInstanceInitFunc)(YTypeInstance *instance, ypointer klass);

/** The registered name of type (transfer none), NULL when it is not registered. */
const char *y_type_name(YType type);
/** The identifier of the named type, 0 when there is none. */
YType y_type_from_name(const char *name);
/** The parent; 0 for fundamental and unknown types. */
YType y_type_parent(YType type);
/** The fundamental type at the root of type's branch (0 when unknown). */
YType y_type_fundamental(YType type);
/** 1 for a fundamental type, one more per level below, 0 when unknown. */
yuint y_type_depth(YType type);
/** Whether type is is_a_type or derives from it. */
yboolean y_type_is_a(YType type, YType is_a_type);
/** The direct children of type in registration order, ended by 0 (transfer full); free with
 * y_free. n_children may be NULL. */
YType *y_type_children(YType type, yuint *n_children);
/** Registers a class below parent with its class and instance sizes (at least
 * the parent's) and init functions (may be NULL). Returns the identifier, or
 * 0 with a critical report when the name is taken or parent is unknown. */
YType y_type_register_static_simple(YType parent, const char *type_name, yuint class_size,
                                    YClassInitFunc class_init, yuint instance_size,
                                    YInstanceInitFunc instance_init, YTypeFlags flags);
/** The class struct of a classed type, made on first use and kept for the process
 * (transfer none); NULL for a type without a class. */
ypointer y_type_class_ref(YType type);
/** The class struct of the parent of the class g_class's type (transfer none), NULL at the root. */
ypointer y_type_class_peek_parent(ypointer g_class);
/** Whether instance is non-NULL and of type or a type below it. */
yboolean y_type_check_instance_is_a(YTypeInstance *instance, YType type);

#define Y_TYPE_FROM_CLASS(klass) (((YTypeClass *)(klass))->y_type)
#define Y_TYPE_FROM_INSTANCE(instance) (Y_TYPE_FROM_CLASS(((YTypeInstance *)(instance))->y_class))
#define Y_TYPE_CHECK_INSTANCE_TYPE(instance, type) \
  (y_type_check_instance_is_a((YTypeInstance *)(instance), (type)))

/* ---- Interfaces, checked casts, instance-private data ---- */

/* The first member of every interface's vtable struct: the interface type
 * and, in an implementation, the type implementing it. */
typedef struct {
  YType y_type;
  YType y_instance_type;
} YTypeInterface;

/* Fills an implementation's vtable (already a copy of the parent's
 * implementation or of the interface's defaults). */
typedef void (*YInterfaceInitFunc)(ypointer y_iface, ypointer iface_data);
typedef void (*YInterfaceFinalizeFunc)(ypointer y_iface, ypointer iface_data);

typedef struct {
  YInterfaceInitFunc interface_init;
  YInterfaceFinalizeFunc interface_finalize; /* classes live for the process: never called */
  ypointer interface_data;
} YInterfaceInfo;

/* Runs once, under the registry's lock, right after a type is registered:
 * where a type adds its interfaces and private data. */
typedef void (*YTypeSetupFunc)(YType type);

/** Returns the type named type_name when it is registered (by an earlier
 * load of the same module, say), else registers it as
 * y_type_register_static_simple does and runs setup (may be NULL) on it.
 * Either way each name is registered once per process. 0 with a critical
 * report when the name is taken below another parent. */
YType y_type_define_static(YType parent, const char *type_name, yuint class_size,
                           YClassInitFunc class_init, yuint instance_size,
                           YInstanceInitFunc instance_init, YTypeFlags flags, YTypeSetupFunc setup);
/** Reserves private_size bytes of per-instance private data for the
 * instantiable type (before any instance or subtype exists); returns the
 * offset of that data from the instance's address. */
yint y_type_add_instance_private(YType instance_type, ysize private_size);
/** Makes instance_type implement interface_type with info (copied); the
 * instance type must derive from the interface's prerequisite. */
void y_type_add_interface_static(YType instance_type, YType interface_type,
                                 const YInterfaceInfo *info);
/** Makes instances of an interface's implementers derive from
 * prerequisite_type (an object type). */
void y_type_interface_add_prerequisite(YType interface_type, YType prerequisite_type);
/** The vtable of interface_type as the class instance_class implements it
 * (transfer none), NULL when it does not implement it. */
ypointer y_type_interface_peek(ypointer instance_class, YType interface_type);
/** The interfaces that type implements, itself or through a parent, ended by 0 (transfer full);
 * free with y_free. n_interfaces may be NULL. */
YType *y_type_interfaces(YType type, yuint *n_interfaces);
/** Returns instance (transfer none) after checking that it is of type; a
 * critical report names both types when it is not. */
YTypeInstance *y_type_check_instance_cast(YTypeInstance *instance, YType type);
/** Returns klass (transfer none) after checking that it is the class of type
 * or of a type below it; a critical report when it is not. */
YTypeClass *y_type_check_class_cast(YTypeClass *klass, YType type);

#define Y_TYPE_IS_INTERFACE(type) (y_type_fundamental(type) == Y_TYPE_INTERFACE)
#define Y_TYPE_CHECK_INSTANCE_CAST(instance, type, c_type) \
  ((c_type *)y_type_check_instance_cast((YTypeInstance *)(instance), (type)))
#define Y_TYPE_CHECK_CLASS_CAST(klass, type, c_type) \
  ((c_type *)y_type_check_class_cast((YTypeClass *)(klass), (type)))
#define Y_TYPE_INSTANCE_GET_CLASS(instance, type, c_type) \
  ((c_type *)((YTypeInstance *)(instance))->y_class)
#define Y_TYPE_INSTANCE_GET_INTERFACE(instance, type, c_type) \
  ((c_type *)y_type_interface_peek(((YTypeInstance *)(instance))->y_class, (type)))

/* ---- Boxed types ---- */

typedef ypointer (*YBoxedCopyFunc)(ypointer boxed);
typedef void (*YBoxedFreeFunc)(ypointer boxed);

/** Registers a boxed type copied and freed by the given functions; registering
 * the same name again returns the existing identifier. */
YType y_boxed_type_register_static(const char *name, YBoxedCopyFunc boxed_copy,
                                   YBoxedFreeFunc boxed_free);
/** A copy of src_boxed made by the type's copy function (transfer full); NULL gives NULL. */
ypointer y_boxed_copy(YType boxed_type, yconstpointer src_boxed);
/** Frees boxed with the type's free function; NULL is ignored. */
void y_boxed_free(YType boxed_type, ypointer boxed);

/* ---- Enumerations and flags ---- */

/* One value of an enumeration: its number, C name and nick ("large"). */
typedef struct {
  yint value;
  const char *value_name;
  const char *value_nick;
} YEnumValue;

/* One flag: its bit(s), C name and nick. */
typedef struct {
  yuint value;
  const char *value_name;
  const char *value_nick;
} YFlagsValue;

/* The class of an enumeration type (y_type_class_ref). */
typedef struct {
  YTypeClass y_type_class;
  yint minimum;
  yint maximum;
  yuint n_values;
  YEnumValue *values;
} YEnumClass;

/* The class of a flags type (y_type_class_ref). */
typedef struct {
  YTypeClass y_type_class;
  yuint mask;
  yuint n_values;
  YFlagsValue *values;
} YFlagsClass;

/** Registers the enumeration name with the values up to the one whose name is
 * NULL; the array must outlive the process. Registering the name again
 * returns the existing type. */
YType y_enum_register_static(const char *name, const YEnumValue *const_static_values);
/** Registers the flags type name, as y_enum_register_static does. */
YType y_flags_register_static(const char *name, const YFlagsValue *const_static_values);
/** The enumeration's entry for value (transfer none), NULL when there is none. */
YEnumValue *y_enum_get_value(YEnumClass *enum_class, yint value);
/** The entry whose C name is name (transfer none), or NULL. */
YEnumValue *y_enum_get_value_by_name(YEnumClass *enum_class, const char *name);
/** The entry whose nick is nick (transfer none), or NULL. */
YEnumValue *y_enum_get_value_by_nick(YEnumClass *enum_class, const char *nick);
/** The first flag whose bits are all set in value (transfer none), or NULL. */
YFlagsValue *y_flags_get_first_value(YFlagsClass *flags_class, yuint value);
/** The flag whose C name is name (transfer none), or NULL. */
YFlagsValue *y_flags_get_value_by_name(YFlagsClass *flags_class, const char *name);
/** The flag whose nick is nick (transfer none), or NULL. */
YFlagsValue *y_flags_get_value_by_nick(YFlagsClass *flags_class, const char *nick);

#define Y_TYPE_IS_ENUM(type) (y_type_fundamental(type) == Y_TYPE_ENUM)
#define Y_TYPE_IS_FLAGS(type) (y_type_fundamental(type) == Y_TYPE_FLAGS)
#define Y_ENUM_CLASS(klass) (Y_TYPE_CHECK_CLASS_CAST((klass), Y_TYPE_ENUM, YEnumClass))
#define Y_FLAGS_CLASS(klass) (Y_TYPE_CHECK_CLASS_CAST((klass), Y_TYPE_FLAGS, YFlagsClass))

/* ---- Objects ---- */

typedef struct _YObject YObject;
typedef struct _YObjectClass YObjectClass;
typedef struct _YParamSpec YParamSpec;
typedef struct _YValue YValue;

/* The first member of an object's instance struct. */
struct _YObject {
  YTypeInstance y_type_instance;
  /*< private >*/
  yint ref_count;
  ypointer qdata;
};

/* The first member of an object's class struct. finalize releases what the
 * instance holds and chains up to the parent class's finalize last; dispose
 * drops references to other objects and may run more than once.
 * set_property / get_property serve the properties the class installed,
 * by the id it gave them; notify is the class handler of "notify";
 * constructed runs after y_object_new set the construct properties. */
struct _YObjectClass {
  YTypeClass y_type_class;
  void (*dispose)(YObject *object);
  void (*finalize)(YObject *object);
  void (*set_property)(YObject *object, yuint property_id, const YValue *value, YParamSpec *pspec);
  void (*get_property)(YObject *object, yuint property_id, YValue *value, YParamSpec *pspec);
  void (*notify)(YObject *object, YParamSpec *pspec);
  void (*constructed)(YObject *object);
  /*< private >*/
  ypointer reserved[2];
};

#define Y_OBJECT(object) (Y_TYPE_CHECK_INSTANCE_CAST((object), Y_TYPE_OBJECT, YObject))
#define Y_OBJECT_CLASS(klass) (Y_TYPE_CHECK_CLASS_CAST((klass), Y_TYPE_OBJECT, YObjectClass))
#define Y_OBJECT_GET_CLASS(object) ((YObjectClass *)((YTypeInstance *)(object))->y_class)
#define Y_OBJECT_TYPE(object) (Y_TYPE_FROM_INSTANCE(object))
#define Y_IS_OBJECT(object) (Y_TYPE_CHECK_INSTANCE_TYPE((object), Y_TYPE_OBJECT))

/** A new instance of object_type with one reference (transfer full). The
 * arguments after object_type are property names, each followed by its value
 * as y_object_set takes it, ended by NULL; construct properties not given
 * take their defaults. NULL with a critical report for an abstract type;
 * a wrong property name or value is a critical report and ends the list. */
ypointer y_object_new(YType object_type, const char *first_property_name, ...);
/** Adds a reference; returns object (transfer none). */
ypointer y_object_ref(ypointer object);
/** Drops a reference; the last one disconnects the handlers, disposes,
 * clears weak references and data, and finalises. */
void y_object_unref(ypointer object);

/** Installs pspec (taking its floating ownership: the class keeps it) as the
 * class's property property_id (> 0), served by the class's set_property and
 * get_property. */
void y_object_class_install_property(YObjectClass *oclass, yuint property_id, YParamSpec *pspec);
/** The parameter spec of the property property_name of the class or one of
 * its ancestors (transfer none), NULL when there is none. */
YParamSpec *y_object_class_find_property(YObjectClass *oclass, const char *property_name);
/** The class's properties, its ancestors' first, ended by NULL (transfer container); free the
 * array with y_free. n_properties may be NULL. */
YParamSpec **y_object_class_list_properties(YObjectClass *oclass, yuint *n_properties);

/** Sets properties: each name is followed by a value of the property's type
 * (yboolean, yint, yuint, yint64, yuint64, ydouble, const char *, an enum's
 * or flags' number, an object, boxed or variant pointer), ended by NULL. */
void y_object_set(ypointer object, const char *first_property_name, ...) Y_GNUC_NULL_TERMINATED;
/** Reads properties: each name is followed by where to store the value; a
 * string, object, boxed or variant is the caller's (transfer full). */
void y_object_get(ypointer object, const char *first_property_name, ...) Y_GNUC_NULL_TERMINATED;
/** Sets the property from value, which must hold the property's type or one
 * below it and fit the property's parameter spec. */
void y_object_set_property(YObject *object, const char *property_name, const YValue *value);
/** Reads the property into value: initialised to the property's type (or a
 * type it derives from), or zeroed (Y_VALUE_INIT), then initialised here. */
void y_object_get_property(YObject *object, const char *property_name, YValue *value);
/** Emits "notify::NAME" for the property, or queues it while frozen. */
void y_object_notify(YObject *object, const char *property_name);
/** The same for a property given by its parameter spec. */
void y_object_notify_by_pspec(YObject *object, YParamSpec *pspec);
/** Holds "notify" emissions until the matching thaw; each property that
 * changed meanwhile is then notified once. */
void y_object_freeze_notify(YObject *object);
/** Undoes one freeze; the last one emits what was held. */
void y_object_thaw_notify(YObject *object);

/** Called as the object is finalised: data, then the address it had. */
typedef void (*YWeakNotify)(ypointer data, YObject *where_the_object_was);
/** Calls notify(data, object) when the object is finalised, without holding
 * a reference. */
void y_object_weak_ref(YObject *object, YWeakNotify notify, ypointer data);
/** Removes a weak reference added with the same notify and data. */
void y_object_weak_unref(YObject *object, YWeakNotify notify, ypointer data);
/** Sets *weak_pointer_location to NULL when the object is finalised. */
void y_object_add_weak_pointer(YObject *object, ypointer *weak_pointer_location);
/** Forgets a weak pointer added with y_object_add_weak_pointer. */
void y_object_remove_weak_pointer(YObject *object, ypointer *weak_pointer_location);

/** Attaches data to the object under key, replacing (and releasing) what
 * was there; NULL removes it. */
void y_object_set_data(YObject *object, const char *key, ypointer data);
/** The same with destroy(data) run when the data is replaced, removed or the
 * object finalised. */
void y_object_set_data_full(YObject *object, const char *key, ypointer data,
                            YDestroyNotify destroy);
/** The data attached under key (transfer none), NULL when there is none. */
ypointer y_object_get_data(YObject *object, const char *key);

/** Drops the reference *object_ptr holds (when not NULL) and sets it to NULL (the dropped
 * reference was the pointer's: transfer full). */
void y_clear_object(YObject **object_ptr);
/** Makes *object_ptr hold its own reference to new_object (may be NULL), dropping the old one
 * (transfer full into *object_ptr); TRUE when the pointer changed. */
yboolean y_set_object(YObject **object_ptr, YObject *new_object);
/* Both take any pointer to an object pointer. */
#define y_clear_object(object_ptr) (y_clear_object)((YObject **)(void *)(object_ptr))
#define y_set_object(object_ptr, new_object) \
  (y_set_object)((YObject **)(void *)(object_ptr), (YObject *)(new_object))

/* ---- Parameter specs ---- */

typedef enum {
  Y_PARAM_READABLE = 1 << 0,
  Y_PARAM_WRITABLE = 1 << 1,
  Y_PARAM_READWRITE = Y_PARAM_READABLE | Y_PARAM_WRITABLE,
  Y_PARAM_CONSTRUCT = 1 << 2,      /* set by y_object_new, to its default if not given */
  Y_PARAM_CONSTRUCT_ONLY = 1 << 3, /* the same, and refused afterwards */
  Y_PARAM_STATIC_STRINGS = 0xe0,
  Y_PARAM_EXPLICIT_NOTIFY = 1 << 30 /* "notify" only where the class calls y_object_notify */
} YParamFlags;

struct _YParamSpec {
  YTypeInstance y_type_instance;
  const char *name;
  YParamFlags flags;
  YType value_type;
  YType owner_type;
  /*< private >*/
  char *nick_;
  char *blurb_;
  yint ref_count;
  yuint param_id_;
};

typedef struct {
  YParamSpec parent_instance;
  yboolean default_value;
} YParamSpecBoolean;

typedef struct {
  YParamSpec parent_instance;
  yint minimum;
  yint maximum;
  yint default_value;
} YParamSpecInt;

typedef struct {
  YParamSpec parent_instance;
  yuint minimum;
  yuint maximum;
  yuint default_value;
} YParamSpecUInt;

typedef struct {
  YParamSpec parent_instance;
  yint64 minimum;
  yint64 maximum;
  yint64 default_value;
} YParamSpecInt64;

typedef struct {
  YParamSpec parent_instance;
  yuint64 minimum;
  yuint64 maximum;
  yuint64 default_value;
} YParamSpecUInt64;

typedef struct {
  YParamSpec parent_instance;
  ydouble minimum;
  ydouble maximum;
  ydouble default_value;
} YParamSpecDouble;

typedef struct {
  YParamSpec parent_instance;
  char *default_value;
} YParamSpecString;

typedef struct {
  YParamSpec parent_instance;
  YEnumClass *enum_class;
  yint default_value;
} YParamSpecEnum;

typedef struct {
  YParamSpec parent_instance;
  YFlagsClass *flags_class;
  yuint default_value;
} YParamSpecFlags;

typedef struct {
  YParamSpec parent_instance;
  YVariantType *type;
  YVariant *default_value;
} YParamSpecVariant;

/* Constructors of parameter specs: each returns a new spec with one
 * reference, the caller's, which y_object_class_install_property takes over.
 * NULL with a critical report for a name that does not start with a letter
 * or has characters other than letters, digits, '-' and '_', or for a
 * default outside [minimum, maximum] or that the type does not have. */

/** A yboolean property (transfer full). */
YParamSpec *y_param_spec_boolean(const char *name, const char *nick, const char *blurb,
                                 yboolean default_value, YParamFlags flags);
/** A yint property in [minimum, maximum] (transfer full). */
YParamSpec *y_param_spec_int(const char *name, const char *nick, const char *blurb, yint minimum,
                             yint maximum, yint default_value, YParamFlags flags);
/** A yuint property in [minimum, maximum] (transfer full). */
YParamSpec *y_param_spec_uint(const char *name, const char *nick, const char *blurb, yuint minimum,
                              yuint maximum, yuint default_value, YParamFlags flags);
/** A yint64 property in [minimum, maximum] (transfer full). */
YParamSpec *y_param_spec_int64(const char *name, const char *nick, const char *blurb,
                               yint64 minimum, yint64 maximum, yint64 default_value,
                               YParamFlags flags);
/** A yuint64 property in [minimum, maximum] (transfer full). */
YParamSpec *y_param_spec_uint64(const char *name, const char *nick, const char *blurb,
                                yuint64 minimum, yuint64 maximum, yuint64 default_value,
                                YParamFlags flags);
/** A ydouble property in [minimum, maximum] (transfer full). */
YParamSpec *y_param_spec_double(const char *name, const char *nick, const char *blurb,
                                ydouble minimum, ydouble maximum, ydouble default_value,
                                YParamFlags flags);
/** A string property; default_value may be NULL (transfer full). */
YParamSpec *y_param_spec_string(const char *name, const char *nick, const char *blurb,
                                const char *default_value, YParamFlags flags);
/** A property of the enumeration enum_type holding one of its values
 * (transfer full). */
YParamSpec *y_param_spec_enum(const char *name, const char *nick, const char *blurb,
                              YType enum_type, yint default_value, YParamFlags flags);
/** A property of the flags type flags_type holding only its bits
 * (transfer full). */
YParamSpec *y_param_spec_flags(const char *name, const char *nick, const char *blurb,
                               YType flags_type, yuint default_value, YParamFlags flags);
/** A property holding an object of object_type or NULL (transfer full). */
YParamSpec *y_param_spec_object(const char *name, const char *nick, const char *blurb,
                                YType object_type, YParamFlags flags);
/** A property holding a value of the boxed type boxed_type or NULL
 * (transfer full). */
YParamSpec *y_param_spec_boxed(const char *name, const char *nick, const char *blurb,
                               YType boxed_type, YParamFlags flags);
/** A property holding a variant of type (copied); default_value (may be
 * NULL; a floating one is sunk) must be of it (transfer full). */
YParamSpec *y_param_spec_variant(const char *name, const char *nick, const char *blurb,
                                 const YVariantType *type, YVariant *default_value,
                                 YParamFlags flags);
/** Adds a reference; returns pspec (transfer none). */
YParamSpec *y_param_spec_ref(YParamSpec *pspec);
/** Drops a reference; the last one frees pspec. */
void y_param_spec_unref(YParamSpec *pspec);
/** The canonical name, '-' between words (transfer none). */
const char *y_param_spec_get_name(YParamSpec *pspec);
/** The nick, or the name when there is none (transfer none). */
const char *y_param_spec_get_nick(YParamSpec *pspec);
/** The blurb (transfer none); may be NULL. */
const char *y_param_spec_get_blurb(YParamSpec *pspec);
/** Sets value (initialised to pspec's value type) to pspec's default. */
void y_param_value_set_default(YParamSpec *pspec, YValue *value);
/** Whether value holds pspec's value type and fits it (range, the
 * enumeration's values, the flags' bits, the variant type, the object type). */
yboolean y_param_value_is_valid(YParamSpec *pspec, const YValue *value);

/* ---- Values ---- */

struct _YValue {
  YType y_type;
  union {
    yint v_int;
    yuint v_uint;
    ylong v_long;
    yulong v_ulong;
    yint64 v_int64;
    yuint64 v_uint64;
    yfloat v_float;
    ydouble v_double;
    ypointer v_pointer;
  } data[2];
};

/* clang-format off */
#define Y_VALUE_INIT {0, {{0}, {0}}}
/* clang-format on */
#define Y_VALUE_TYPE(value) (((YValue *)(value))->y_type)
/** Whether value holds type or a type below it. */
yboolean y_type_check_value_holds(const YValue *value, YType type);
#define Y_VALUE_HOLDS(value, type) (y_type_check_value_holds((const YValue *)(value), (type)))

/** Makes a zeroed value (Y_VALUE_INIT) hold the default of type; returns value (transfer none). */
YValue *y_value_init(YValue *value, YType type);
/** Releases what the value holds and makes it zeroed again. */
void y_value_unset(YValue *value);
/** Sets dest_value (initialised to src_value's type) to a copy of src_value. */
void y_value_copy(const YValue *src_value, YValue *dest_value);
/** Puts value back to the default of its type; returns value (transfer none). */
YValue *y_value_reset(YValue *value);

/** Sets value, which holds the yboolean type or one below it, to v_boolean. */
void y_value_set_boolean(YValue *value, yboolean v_boolean);
/** The yboolean that value holds. */
yboolean y_value_get_boolean(const YValue *value);
/** Sets value, which holds ychar, to v_char. */
void y_value_set_char(YValue *value, ychar v_char);
/** The ychar that value holds, as a signed 8-bit number. */
yint8 y_value_get_schar(const YValue *value);
/** Sets value, which holds the yuchar type or one below it, to v_uchar. */
void y_value_set_uchar(YValue *value, yuchar v_uchar);
/** The yuchar that value holds. */
yuchar y_value_get_uchar(const YValue *value);
/** Sets value, which holds the yint type or one below it, to v_int. */
void y_value_set_int(YValue *value, yint v_int);
/** The yint that value holds. */
yint y_value_get_int(const YValue *value);
/** Sets value, which holds the yuint type or one below it, to v_uint. */
void y_value_set_uint(YValue *value, yuint v_uint);
/** The yuint that value holds. */
yuint y_value_get_uint(const YValue *value);
/** Sets value, which holds the ylong type or one below it, to v_long. */
void y_value_set_long(YValue *value, ylong v_long);
/** The ylong that value holds. */
ylong y_value_get_long(const YValue *value);
/** Sets value, which holds the yulong type or one below it, to v_ulong. */
void y_value_set_ulong(YValue *value, yulong v_ulong);
/** The yulong that value holds. */
yulong y_value_get_ulong(const YValue *value);
/** Sets value, which holds the yint64 type or one below it, to v_int64. */
void y_value_set_int64(YValue *value, yint64 v_int64);
/** The yint64 that value holds. */
yint64 y_value_get_int64(const YValue *value);
/** Sets value, which holds the yuint64 type or one below it, to v_uint64. */
void y_value_set_uint64(YValue *value, yuint64 v_uint64);
/** The yuint64 that value holds. */
yuint64 y_value_get_uint64(const YValue *value);
/** Sets value, which holds the enum type or one below it, to v_enum. */
void y_value_set_enum(YValue *value, yint v_enum);
/** The enum that value holds. */
yint y_value_get_enum(const YValue *value);
/** Sets value, which holds the flags type or one below it, to v_flags. */
void y_value_set_flags(YValue *value, yuint v_flags);
/** The flags that value holds. */
yuint y_value_get_flags(const YValue *value);
/** Sets value, which holds the yfloat type or one below it, to v_float. */
void y_value_set_float(YValue *value, yfloat v_float);
/** The yfloat that value holds. */
yfloat y_value_get_float(const YValue *value);
/** Sets value, which holds the ydouble type or one below it, to v_double. */
void y_value_set_double(YValue *value, ydouble v_double);
/** The ydouble that value holds. */
ydouble y_value_get_double(const YValue *value);

/** Sets value to a copy of v_string (may be NULL). */
void y_value_set_string(YValue *value, const char *v_string);
/** Sets value to v_string itself, which must outlive the value. */
void y_value_set_static_string(YValue *value, const char *v_string);
/** Sets value to v_string, a y_malloc'ed string it now owns (transfer full). */
void y_value_take_string(YValue *value, char *v_string);
/** The string value holds (transfer none), may be NULL. */
const char *y_value_get_string(const YValue *value);
/** A copy of the string value holds (transfer full), NULL for none. */
char *y_value_dup_string(const YValue *value);

/** Sets value to param, adding a reference. */
void y_value_set_param(YValue *value, YParamSpec *param);
/** Sets value to the parameter spec param, taking over the caller's reference (transfer full).
 */
void y_value_take_param(YValue *value, YParamSpec *param);
/** The parameter spec value holds (transfer none), may be NULL. */
YParamSpec *y_value_get_param(const YValue *value);
/** The parameter spec value holds with a new reference (transfer full), may be NULL. */
YParamSpec *y_value_dup_param(const YValue *value);
/** Sets value to a copy of v_boxed (may be NULL). */
void y_value_set_boxed(YValue *value, yconstpointer v_boxed);
/** Sets value to v_boxed itself, which must outlive the value. */
void y_value_set_static_boxed(YValue *value, yconstpointer v_boxed);
/** Sets value to v_boxed, which it now owns (transfer full). */
void y_value_take_boxed(YValue *value, yconstpointer v_boxed);
/** The boxed value value holds (transfer none), may be NULL. */
ypointer y_value_get_boxed(const YValue *value);
/** A copy of the boxed value value holds (transfer full), NULL for none. */
ypointer y_value_dup_boxed(const YValue *value);
/** Sets value, which holds ypointer, to v_pointer (not owned). */
void y_value_set_pointer(YValue *value, ypointer v_pointer);
/** The pointer value holds (transfer none). */
ypointer y_value_get_pointer(const YValue *value);
/** Sets value to v_object (may be NULL), adding a reference. */
void y_value_set_object(YValue *value, ypointer v_object);
/** Sets value to the object, taking over the caller's reference (transfer full). */
void y_value_take_object(YValue *value, ypointer v_object);
/** The object value holds (transfer none), may be NULL. */
ypointer y_value_get_object(const YValue *value);
/** The object value holds with a new reference (transfer full), may be NULL. */
ypointer y_value_dup_object(const YValue *value);
/** Sets value to variant, adding a reference (a floating variant is sunk). */
void y_value_set_variant(YValue *value, YVariant *variant);
/** Sets value to variant, taking over the caller's reference (a floating one is sunk)
 * (transfer full). */
void y_value_take_variant(YValue *value, YVariant *variant);
/** The variant value holds (transfer none), may be NULL. */
YVariant *y_value_get_variant(const YValue *value);
/** The variant value holds with a new reference (transfer full), may be NULL. */
YVariant *y_value_dup_variant(const YValue *value);
/** The pointer a value of a pointer-like type holds (an instance, string, boxed value, ...)
 * (transfer none); NULL for other types. */
ypointer y_value_peek_pointer(const YValue *value);

/* ---- Closures ---- */

typedef void (*YCallback)(void);
#define Y_CALLBACK(f) ((YCallback)(f))

typedef struct _YClosure YClosure;
typedef void (*YClosureNotify)(ypointer data, YClosure *closure);
/* Calls the closure's callback with param_values (the instance first) and
 * stores its result in return_value (NULL for none). */
typedef void (*YClosureMarshal)(YClosure *closure, YValue *return_value, yuint n_param_values,
                                const YValue *param_values, ypointer invocation_hint,
                                ypointer marshal_data);
/* The same with the arguments after the instance still in a va_list;
 * param_types carry Y_SIGNAL_TYPE_STATIC_SCOPE where set. */
typedef void (*YVaClosureMarshal)(YClosure *closure, YValue *return_value, ypointer instance,
                                  va_list args, ypointer marshal_data, int n_params,
                                  YType *param_types);

struct _YClosure {
  /*< private >*/
  yint ref_count;
  yuint floating : 1;
  yuint in_marshal : 1;
  yuint is_invalid : 1;
  /*< public >*/
  yuint derivative_flag : 1; /* set: the user data is the first argument */
  YClosureMarshal marshal;
  ypointer data;
  /*< private >*/
  ypointer reserved;
  ypointer notifiers;
};

typedef struct _YCClosure YCClosure;
/* A closure around a C function. */
struct _YCClosure {
  YClosure closure;
  ypointer callback;
};

#define Y_CCLOSURE_SWAP_DATA(cclosure) (((YClosure *)(cclosure))->derivative_flag)
#define Y_CLOSURE_NEEDS_MARSHAL(closure) (((YClosure *)(closure))->marshal == NULL)
#define Y_VA_COPY(ap1, ap2) va_copy(ap1, ap2)

/** A floating closure of sizeof_closure bytes (at least sizeof (YClosure)) holding data
 * (transfer full); the first owner sinks it. */
YClosure *y_closure_new_simple(yuint sizeof_closure, ypointer data);
/** A floating closure calling callback_func (instance, args..., user_data) (transfer full);
 * destroy_data (user_data, closure) runs at finalisation. */
YClosure *y_cclosure_new(YCallback callback_func, ypointer user_data, YClosureNotify destroy_data);
/** The same with user_data passed first and the instance last (transfer full). */
YClosure *y_cclosure_new_swap(YCallback callback_func, ypointer user_data,
                              YClosureNotify destroy_data);
/** Adds a reference; returns closure (transfer none). */
YClosure *y_closure_ref(YClosure *closure);
/** Takes over the floating reference; a closure that is not floating is left
 * as it is (its owner's reference stays the owner's). */
void y_closure_sink(YClosure *closure);
/** The last reference invalidates, runs the finalize notifiers and frees. */
void y_closure_unref(YClosure *closure);
/** Runs the invalidate notifiers once; an invalid closure is never invoked. */
void y_closure_invalidate(YClosure *closure);
/** Sets the marshaller that turns the closure's values into a call. */
void y_closure_set_marshal(YClosure *closure, YClosureMarshal marshal);
/** Calls notify_func (notify_data, closure) once, when the closure is invalidated. */
void y_closure_add_invalidate_notifier(YClosure *closure, ypointer notify_data,
                                       YClosureNotify notify_func);
/** Calls notify_func (notify_data, closure) once, when the closure is freed. */
void y_closure_add_finalize_notifier(YClosure *closure, ypointer notify_data,
                                     YClosureNotify notify_func);
/** Calls the closure's marshaller (a critical report when it has none). */
void y_closure_invoke(YClosure *closure, YValue *return_value, yuint n_param_values,
                      const YValue *param_values, ypointer invocation_hint);

/** The standard marshaller of handlers of the signature VOID:VOID. */
void y_cclosure_marshal_VOID__VOID(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__VOID, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__VOIDv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
/** The standard marshaller of handlers of the signature VOID:BOOLEAN. */
void y_cclosure_marshal_VOID__BOOLEAN(YClosure *closure, YValue *return_value, yuint n_param_values,
                                      const YValue *param_values, ypointer invocation_hint,
                                      ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__BOOLEAN, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__BOOLEANv(YClosure *closure, YValue *return_value, ypointer instance,
                                       va_list args, ypointer marshal_data, int n_params,
                                       YType *param_types);
/** The standard marshaller of handlers of the signature VOID:CHAR. */
void y_cclosure_marshal_VOID__CHAR(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__CHAR, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__CHARv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
/** The standard marshaller of handlers of the signature VOID:UCHAR. */
void y_cclosure_marshal_VOID__UCHAR(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__UCHAR, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__UCHARv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
/** The standard marshaller of handlers of the signature VOID:INT. */
void y_cclosure_marshal_VOID__INT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                  const YValue *param_values, ypointer invocation_hint,
                                  ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__INT, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__INTv(YClosure *closure, YValue *return_value, ypointer instance,
                                   va_list args, ypointer marshal_data, int n_params,
                                   YType *param_types);
/** The standard marshaller of handlers of the signature VOID:UINT. */
void y_cclosure_marshal_VOID__UINT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__UINT, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__UINTv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
/** The standard marshaller of handlers of the signature VOID:LONG. */
void y_cclosure_marshal_VOID__LONG(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__LONG, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__LONGv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
/** The standard marshaller of handlers of the signature VOID:ULONG. */
void y_cclosure_marshal_VOID__ULONG(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__ULONG, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__ULONGv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
/** The standard marshaller of handlers of the signature VOID:ENUM. */
void y_cclosure_marshal_VOID__ENUM(YClosure *closure, YValue *return_value, yuint n_param_values,
                                   const YValue *param_values, ypointer invocation_hint,
                                   ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__ENUM, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__ENUMv(YClosure *closure, YValue *return_value, ypointer instance,
                                    va_list args, ypointer marshal_data, int n_params,
                                    YType *param_types);
/** The standard marshaller of handlers of the signature VOID:FLAGS. */
void y_cclosure_marshal_VOID__FLAGS(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__FLAGS, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__FLAGSv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
/** The standard marshaller of handlers of the signature VOID:FLOAT. */
void y_cclosure_marshal_VOID__FLOAT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__FLOAT, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__FLOATv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
/** The standard marshaller of handlers of the signature VOID:DOUBLE. */
void y_cclosure_marshal_VOID__DOUBLE(YClosure *closure, YValue *return_value, yuint n_param_values,
                                     const YValue *param_values, ypointer invocation_hint,
                                     ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__DOUBLE, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__DOUBLEv(YClosure *closure, YValue *return_value, ypointer instance,
                                      va_list args, ypointer marshal_data, int n_params,
                                      YType *param_types);
/** The standard marshaller of handlers of the signature VOID:STRING. */
void y_cclosure_marshal_VOID__STRING(YClosure *closure, YValue *return_value, yuint n_param_values,
                                     const YValue *param_values, ypointer invocation_hint,
                                     ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__STRING, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__STRINGv(YClosure *closure, YValue *return_value, ypointer instance,
                                      va_list args, ypointer marshal_data, int n_params,
                                      YType *param_types);
/** The standard marshaller of handlers of the signature VOID:PARAM. */
void y_cclosure_marshal_VOID__PARAM(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__PARAM, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__PARAMv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
/** The standard marshaller of handlers of the signature VOID:BOXED. */
void y_cclosure_marshal_VOID__BOXED(YClosure *closure, YValue *return_value, yuint n_param_values,
                                    const YValue *param_values, ypointer invocation_hint,
                                    ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__BOXED, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__BOXEDv(YClosure *closure, YValue *return_value, ypointer instance,
                                     va_list args, ypointer marshal_data, int n_params,
                                     YType *param_types);
/** The standard marshaller of handlers of the signature VOID:POINTER. */
void y_cclosure_marshal_VOID__POINTER(YClosure *closure, YValue *return_value, yuint n_param_values,
                                      const YValue *param_values, ypointer invocation_hint,
                                      ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__POINTER, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__POINTERv(YClosure *closure, YValue *return_value, ypointer instance,
                                       va_list args, ypointer marshal_data, int n_params,
                                       YType *param_types);
/** The standard marshaller of handlers of the signature VOID:OBJECT. */
void y_cclosure_marshal_VOID__OBJECT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                     const YValue *param_values, ypointer invocation_hint,
                                     ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__OBJECT, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__OBJECTv(YClosure *closure, YValue *return_value, ypointer instance,
                                      va_list args, ypointer marshal_data, int n_params,
                                      YType *param_types);
/** The standard marshaller of handlers of the signature VOID:VARIANT. */
void y_cclosure_marshal_VOID__VARIANT(YClosure *closure, YValue *return_value, yuint n_param_values,
                                      const YValue *param_values, ypointer invocation_hint,
                                      ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__VARIANT, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__VARIANTv(YClosure *closure, YValue *return_value, ypointer instance,
                                       va_list args, ypointer marshal_data, int n_params,
                                       YType *param_types);
/** The standard marshaller of handlers of the signature VOID:UINT,POINTER. */
void y_cclosure_marshal_VOID__UINT_POINTER(YClosure *closure, YValue *return_value,
                                           yuint n_param_values, const YValue *param_values,
                                           ypointer invocation_hint, ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_VOID__UINT_POINTER, for emissions that have a va_list. */
void y_cclosure_marshal_VOID__UINT_POINTERv(YClosure *closure, YValue *return_value,
                                            ypointer instance, va_list args, ypointer marshal_data,
                                            int n_params, YType *param_types);
/** The standard marshaller of handlers of the signature BOOLEAN:FLAGS. */
void y_cclosure_marshal_BOOLEAN__FLAGS(YClosure *closure, YValue *return_value,
                                       yuint n_param_values, const YValue *param_values,
                                       ypointer invocation_hint, ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_BOOLEAN__FLAGS, for emissions that have a va_list. */
void y_cclosure_marshal_BOOLEAN__FLAGSv(YClosure *closure, YValue *return_value, ypointer instance,
                                        va_list args, ypointer marshal_data, int n_params,
                                        YType *param_types);
/** The standard marshaller of handlers of the signature STRING:OBJECT,POINTER. */
void y_cclosure_marshal_STRING__OBJECT_POINTER(YClosure *closure, YValue *return_value,
                                               yuint n_param_values, const YValue *param_values,
                                               ypointer invocation_hint, ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_STRING__OBJECT_POINTER, for emissions that have a
 * va_list. */
void y_cclosure_marshal_STRING__OBJECT_POINTERv(YClosure *closure, YValue *return_value,
                                                ypointer instance, va_list args,
                                                ypointer marshal_data, int n_params,
                                                YType *param_types);
/** The standard marshaller of handlers of the signature BOOLEAN:BOXED,BOXED. */
void y_cclosure_marshal_BOOLEAN__BOXED_BOXED(YClosure *closure, YValue *return_value,
                                             yuint n_param_values, const YValue *param_values,
                                             ypointer invocation_hint, ypointer marshal_data);
/** The va_list twin of y_cclosure_marshal_BOOLEAN__BOXED_BOXED, for emissions that have a
 * va_list. */
void y_cclosure_marshal_BOOLEAN__BOXED_BOXEDv(YClosure *closure, YValue *return_value,
                                              ypointer instance, va_list args,
                                              ypointer marshal_data, int n_params,
                                              YType *param_types);
/* The older spellings of two of them. */
#define y_cclosure_marshal_BOOL__FLAGS y_cclosure_marshal_BOOLEAN__FLAGS
#define y_cclosure_marshal_BOOL__FLAGSv y_cclosure_marshal_BOOLEAN__FLAGSv
#define y_cclosure_marshal_BOOL__BOXED_BOXED y_cclosure_marshal_BOOLEAN__BOXED_BOXED
#define y_cclosure_marshal_BOOL__BOXED_BOXEDv y_cclosure_marshal_BOOLEAN__BOXED_BOXEDv

/* ---- Signals ---- */

typedef enum {
  Y_SIGNAL_RUN_FIRST = 1 << 0, /* the class handler runs before the handlers */
  Y_SIGNAL_RUN_LAST = 1 << 1,  /* the class handler runs after them, before "after" ones */
  Y_SIGNAL_RUN_CLEANUP = 1 << 2,
  Y_SIGNAL_NO_RECURSE = 1 << 3,
  Y_SIGNAL_DETAILED = 1 << 4, /* connections and emissions may carry a detail */
  Y_SIGNAL_ACTION = 1 << 5,
  Y_SIGNAL_NO_HOOKS = 1 << 6
} YSignalFlags;

typedef enum {
  Y_CONNECT_AFTER = 1 << 0,  /* runs after the RUN_LAST class handler */
  Y_CONNECT_SWAPPED = 1 << 1 /* the user data is the first argument */
} YConnectFlags;

/* Set on a parameter type when the value outlives the emission, so the
 * va_list path need not copy it. */
#define Y_SIGNAL_TYPE_STATIC_SCOPE ((YType)1)

typedef struct {
  yuint signal_id;
  YQuark detail;
  YSignalFlags run_type;
} YSignalInvocationHint;

/* Folds one handler's result into the emission's; FALSE stops the emission. */
typedef yboolean (*YSignalAccumulator)(YSignalInvocationHint *ihint, YValue *return_accu,
                                       const YValue *handler_return, ypointer data);
typedef YClosureMarshal YSignalCMarshaller;
typedef YVaClosureMarshal YSignalCVaMarshaller;

/** Creates the signal name on itype and its descendants; class_offset (0 for
 * none) is where the class struct holds the class handler. The n_params
 * parameter types follow. Returns the signal id, 0 on a broken precondition. */
yuint y_signal_new(const char *signal_name, YType itype, YSignalFlags signal_flags,
                   yuint class_offset, YSignalAccumulator accumulator, ypointer accu_data,
                   YSignalCMarshaller c_marshaller, YType return_type, yuint n_params, ...);
/** Lets emissions with a va_list call handlers through va_marshaller. */
void y_signal_set_va_marshaller(yuint signal_id, YType instance_type,
                                YSignalCVaMarshaller va_marshaller);
/** The id of the signal name of itype or an ancestor, 0 when there is none. */
yuint y_signal_lookup(const char *name, YType itype);
/** The signal's name (transfer none); owned by the registry, NULL for an unknown id. */
const char *y_signal_name(yuint signal_id);

/** Connects to "name" or "name::detail"; returns the handler id (> 0), or 0
 * on a broken precondition. destroy_data(data, closure) runs when the
 * handler goes. */
yulong y_signal_connect_data(ypointer instance, const char *detailed_signal, YCallback c_handler,
                             ypointer data, YClosureNotify destroy_data,
                             YConnectFlags connect_flags);
#define y_signal_connect(instance, detailed_signal, c_handler, data) \
  y_signal_connect_data((instance), (detailed_signal), (c_handler), (data), NULL, (YConnectFlags)0)
#define y_signal_connect_after(instance, detailed_signal, c_handler, data) \
  y_signal_connect_data((instance), (detailed_signal), (c_handler), (data), NULL, Y_CONNECT_AFTER)
#define y_signal_connect_swapped(instance, detailed_signal, c_handler, data) \
  y_signal_connect_data((instance), (detailed_signal), (c_handler), (data), NULL, Y_CONNECT_SWAPPED)
/** Connects a closure (sinking it); its marshaller is the signal's when it
 * has none. */
yulong y_signal_connect_closure(ypointer instance, const char *detailed_signal, YClosure *closure,
                                yboolean after);
/** Connects closure (sinking it) to the signal signal_id with detail (0: none); returns the
 * handler id, 0 on a broken precondition. */
yulong y_signal_connect_closure_by_id(ypointer instance, yuint signal_id, YQuark detail,
                                      YClosure *closure, yboolean after);
/** Disconnects; a running handler finishes its call and is not called again. */
void y_signal_handler_disconnect(ypointer instance, yulong handler_id);
/** Whether the handler handler_id is connected to instance. */
yboolean y_signal_handler_is_connected(ypointer instance, yulong handler_id);
/** Keeps the handler from being called until as many unblocks as blocks. */
void y_signal_handler_block(ypointer instance, yulong handler_id);
/** Undoes one y_signal_handler_block. */
void y_signal_handler_unblock(ypointer instance, yulong handler_id);
/** Disconnects every handler of instance that calls func with data; returns
 * how many there were. */
yuint y_signal_handlers_disconnect_by_func(ypointer instance, YCallback func, ypointer data);
/** Disconnects every handler of instance whose user data is data; returns
 * how many there were. */
yuint y_signal_handlers_disconnect_by_data(ypointer instance, ypointer data);
/** Whether a handler is connected for the signal with this detail (0: any
 * handler without a detail); blocked ones count when may_be_blocked. */
yboolean y_signal_has_handler_pending(ypointer instance, yuint signal_id, YQuark detail,
                                      yboolean may_be_blocked);
/** Ends the innermost running emission of the signal on instance: no
 * further handler nor class handler of it runs. */
void y_signal_stop_emission(ypointer instance, yuint signal_id, YQuark detail);
/** The same for "name" or "name::detail". */
void y_signal_stop_emission_by_name(ypointer instance, const char *detailed_signal);

/** Emits: the signal's parameters follow, then, for a signal with a return
 * type, a pointer to where the result goes (the caller owns a result that
 * holds a reference, string or copy). */
void y_signal_emit(ypointer instance, yuint signal_id, YQuark detail, ...);
/** Emits as y_signal_emit does, with the arguments in var_args. */
void y_signal_emit_valist(ypointer instance, yuint signal_id, YQuark detail, va_list var_args);
/** detailed_signal is "name" or "name::detail". */
void y_signal_emit_by_name(ypointer instance, const char *detailed_signal, ...);
/** instance_and_params[0] holds the instance; return_value is initialised to
 * the return type, or NULL for a signal without one. */
void y_signal_emitv(const YValue *instance_and_params, yuint signal_id, YQuark detail,
                    YValue *return_value);

/** An accumulator that stops the emission at the first handler returning TRUE, which is the
 * result. */
yboolean y_signal_accumulator_true_handled(YSignalInvocationHint *ihint, YValue *return_accu,
                                           const YValue *handler_return, ypointer dummy);
/** An accumulator that keeps the first handler's result and stops the emission. */
yboolean y_signal_accumulator_first_wins(YSignalInvocationHint *ihint, YValue *return_accu,
                                         const YValue *handler_return, ypointer dummy);

/* ---- Type definitions ---- */

/* The checked cast MODULE_OBJ_NAME (p) and the check MODULE_IS_OBJ_NAME (p)
 * that every declaration below provides. */
#define Y_DECLARE_INSTANCE_CHECKS_(ModuleObjName, module_obj_name, MODULE, OBJ_NAME)     \
  static inline ModuleObjName *MODULE##_##OBJ_NAME(ypointer ptr) {                       \
    return Y_TYPE_CHECK_INSTANCE_CAST(ptr, module_obj_name##_get_type(), ModuleObjName); \
  }                                                                                      \
  static inline yboolean MODULE##_IS_##OBJ_NAME(ypointer ptr) {                          \
    return Y_TYPE_CHECK_INSTANCE_TYPE(ptr, module_obj_name##_get_type());                \
  }

/* Y_DECLARE_FINAL_TYPE (BarCounter, bar_counter, BAR, COUNTER, YObject) in a
 * header declares bar_counter_get_type (), the class struct BarCounterClass
 * (just the parent's class), the checked cast BAR_COUNTER (p) and the check
 * BAR_IS_COUNTER (p); the program defines struct _BarCounter, its parent's
 * instance struct first. */
#define Y_DECLARE_FINAL_TYPE(ModuleObjName, module_obj_name, MODULE, OBJ_NAME, ParentName) \
  YType module_obj_name##_get_type(void);                                                  \
  typedef struct _##ModuleObjName ModuleObjName;                                           \
  typedef struct {                                                                         \
    ParentName##Class parent_class;                                                        \
  } ModuleObjName##Class;                                                                  \
  Y_DECLARE_INSTANCE_CHECKS_(ModuleObjName, module_obj_name, MODULE, OBJ_NAME)             \
  typedef int module_obj_name##_declared_final

/* Y_DECLARE_DERIVABLE_TYPE (BarBase, bar_base, BAR, BASE, YObject) declares
 * the same, defines the instance struct (the parent's instance, nothing
 * more: state goes into private data) and BAR_BASE_CLASS (k),
 * BAR_IS_BASE_CLASS (k), BAR_BASE_GET_CLASS (p); the program defines
 * struct _BarBaseClass, the parent's class first. */
#define Y_DECLARE_DERIVABLE_TYPE(ModuleObjName, module_obj_name, MODULE, OBJ_NAME, ParentName) \
  YType module_obj_name##_get_type(void);                                                      \
  typedef struct _##ModuleObjName ModuleObjName;                                               \
  typedef struct _##ModuleObjName##Class ModuleObjName##Class;                                 \
  struct _##ModuleObjName {                                                                    \
    ParentName parent_instance;                                                                \
  };                                                                                           \
  Y_DECLARE_INSTANCE_CHECKS_(ModuleObjName, module_obj_name, MODULE, OBJ_NAME)                 \
  Y_DECLARE_CLASS_CHECKS_(ModuleObjName, module_obj_name, MODULE, OBJ_NAME)                    \
  typedef int module_obj_name##_declared_derivable

/* MODULE_OBJ_NAME_CLASS (k), MODULE_IS_OBJ_NAME_CLASS (k) and
 * MODULE_OBJ_NAME_GET_CLASS (p) of a derivable type. */
#define Y_DECLARE_CLASS_CHECKS_(ModuleObjName, module_obj_name, MODULE, OBJ_NAME)            \
  static inline ModuleObjName##Class *MODULE##_##OBJ_NAME##_CLASS(ypointer ptr) {            \
    return Y_TYPE_CHECK_CLASS_CAST(ptr, module_obj_name##_get_type(), ModuleObjName##Class); \
  }                                                                                          \
  static inline yboolean MODULE##_IS_##OBJ_NAME##_CLASS(ypointer ptr) {                      \
    return ptr && y_type_is_a(Y_TYPE_FROM_CLASS(ptr), module_obj_name##_get_type());         \
  }                                                                                          \
  Y_DECLARE_GET_CLASS_(ModuleObjName, module_obj_name, MODULE, OBJ_NAME)

#define Y_DECLARE_GET_CLASS_(ModuleObjName, module_obj_name, MODULE, OBJ_NAME)                 \
  static inline ModuleObjName##Class *MODULE##_##OBJ_NAME##_GET_CLASS(ypointer ptr) {          \
    return Y_TYPE_INSTANCE_GET_CLASS(ptr, module_obj_name##_get_type(), ModuleObjName##Class); \
  }

/* Y_DECLARE_INTERFACE (BarShape, bar_shape, BAR, SHAPE, YObject) declares
 * bar_shape_get_type (), the opaque instance type BarShape, BAR_SHAPE (p),
 * BAR_IS_SHAPE (p) and BAR_SHAPE_GET_IFACE (p), the vtable of p's class;
 * the program defines struct _BarShapeInterface, a YTypeInterface first. */
#define Y_DECLARE_INTERFACE(ModuleObjName, module_obj_name, MODULE, OBJ_NAME, PrerequisiteName) \
  YType module_obj_name##_get_type(void);                                                       \
  typedef struct _##ModuleObjName ModuleObjName;                                                \
  typedef struct _##ModuleObjName##Interface ModuleObjName##Interface;                          \
  Y_DECLARE_INSTANCE_CHECKS_(ModuleObjName, module_obj_name, MODULE, OBJ_NAME)                  \
  static inline ModuleObjName##Interface *MODULE##_##OBJ_NAME##_GET_IFACE(ypointer ptr) {       \
    return Y_TYPE_INSTANCE_GET_INTERFACE(ptr, module_obj_name##_get_type(),                     \
                                         ModuleObjName##Interface);                             \
  }                                                                                             \
  typedef PrerequisiteName module_obj_name##_prerequisite

/* Y_DEFINE_TYPE (BarCounter, bar_counter, Y_TYPE_OBJECT) defines
 * bar_counter_get_type (), which registers the type on its first call (once
 * per process, however often the module holding it is loaded), expects
 * static void bar_counter_class_init (BarCounterClass *klass) and
 * static void bar_counter_init (BarCounter *self), and provides
 * bar_counter_parent_class. The _WITH_CODE forms run CODE right after the
 * registration, with the new type in y_define_type_id: Y_IMPLEMENT_INTERFACE
 * and Y_ADD_PRIVATE go there. */
#define Y_DEFINE_TYPE(TN, t_n, T_P) Y_DEFINE_TYPE_EXTENDED(TN, t_n, T_P, 0, {})
#define Y_DEFINE_TYPE_WITH_CODE(TN, t_n, T_P, _C_) Y_DEFINE_TYPE_EXTENDED(TN, t_n, T_P, 0, _C_)
/* Adds the private struct TNPrivate and t_n_get_instance_private (self). */
#define Y_DEFINE_TYPE_WITH_PRIVATE(TN, t_n, T_P) \
  Y_DEFINE_TYPE_EXTENDED(TN, t_n, T_P, 0, Y_ADD_PRIVATE(TN))
#define Y_DEFINE_ABSTRACT_TYPE(TN, t_n, T_P) \
  Y_DEFINE_TYPE_EXTENDED(TN, t_n, T_P, Y_TYPE_FLAG_ABSTRACT, {})
#define Y_DEFINE_ABSTRACT_TYPE_WITH_PRIVATE(TN, t_n, T_P) \
  Y_DEFINE_TYPE_EXTENDED(TN, t_n, T_P, Y_TYPE_FLAG_ABSTRACT, Y_ADD_PRIVATE(TN))

#define Y_ADD_PRIVATE(TypeName)                                                   \
  {                                                                               \
    TypeName##_private_offset =                                                   \
        y_type_add_instance_private(y_define_type_id, sizeof(TypeName##Private)); \
  }

#define Y_IMPLEMENT_INTERFACE(TYPE_IFACE, iface_init)                                             \
  {                                                                                               \
    YInterfaceInfo y_implement_interface_info;                                                    \
    y_implement_interface_info.interface_init = (YInterfaceInitFunc)(void (*)(void))(iface_init); \
    y_implement_interface_info.interface_finalize = NULL;                                         \
    y_implement_interface_info.interface_data = NULL;                                             \
    y_type_add_interface_static(y_define_type_id, (TYPE_IFACE), &y_implement_interface_info);     \
  }

#define Y_DEFINE_TYPE_EXTENDED(TN, t_n, T_P, _f_, _C_)                                        \
  Y_DEFINE_TYPE_STATICS_(TN, t_n)                                                             \
  Y_DEFINE_TYPE_INTERN_INIT_(TN, t_n)                                                         \
  Y_DEFINE_SETUP_(t_n, _C_)                                                                   \
  Y_DEFINE_GET_TYPE_(t_n, (T_P), #TN, sizeof(TN##Class), t_n##_class_intern_init, sizeof(TN), \
                     t_n##_instance_intern_init, (_f_))                                       \
  typedef int t_n##_defined

/* The pieces of a type definition: the program's init functions and what
 * they share, the init functions the registry calls, the setup run right
 * after registration, and the get_type function. */
#define Y_DEFINE_TYPE_STATICS_(TN, t_n)                         \
  static void t_n##_init(TN *self);                             \
  static void t_n##_class_init(TN##Class *klass);               \
  static ypointer t_n##_parent_class = NULL;                    \
  static yint TN##_private_offset = 0;                          \
  static inline ypointer t_n##_get_instance_private(TN *self) { \
    return (ypointer)((char *)self + TN##_private_offset);      \
  }

#define Y_DEFINE_TYPE_INTERN_INIT_(TN, t_n)                                         \
  static void t_n##_class_intern_init(ypointer klass, ypointer class_data) {        \
    (void)class_data;                                                               \
    t_n##_parent_class = y_type_class_peek_parent(klass);                           \
    t_n##_class_init((TN##Class *)klass);                                           \
  }                                                                                 \
  static void t_n##_instance_intern_init(YTypeInstance *instance, ypointer klass) { \
    (void)klass;                                                                    \
    t_n##_init((TN *)(void *)instance);                                             \
  }

#define Y_DEFINE_SETUP_(t_n, _C_)                   \
  static void t_n##_setup(YType y_define_type_id) { \
    (void)y_define_type_id;                         \
    _C_;                                            \
  }

#define Y_DEFINE_GET_TYPE_(t_n, parent, name, class_size, class_init, instance_size,      \
                           instance_init, flags)                                          \
  YType t_n##_get_type(void) {                                                            \
    static YType type_id = 0;                                                             \
    if (type_id == 0)                                                                     \
      type_id = y_type_define_static(parent, name, class_size, class_init, instance_size, \
                                     instance_init, (YTypeFlags)(flags), t_n##_setup);    \
    return type_id;                                                                       \
  }

/* Y_DEFINE_INTERFACE (BarShape, bar_shape, Y_TYPE_OBJECT) defines
 * bar_shape_get_type (), an interface whose implementers derive from the
 * prerequisite (Y_TYPE_INVALID: none), and expects
 * static void bar_shape_default_init (BarShapeInterface *iface), which
 * fills the defaults every implementation starts from. */
#define Y_DEFINE_INTERFACE(TN, t_n, T_P) Y_DEFINE_INTERFACE_WITH_CODE(TN, t_n, T_P, {})
#define Y_DEFINE_INTERFACE_WITH_CODE(TN, t_n, T_P, _C_)                                            \
  static void t_n##_default_init(TN##Interface *klass);                                            \
  static void t_n##_default_intern_init(ypointer klass, ypointer class_data) {                     \
    (void)class_data;                                                                              \
    t_n##_default_init((TN##Interface *)klass);                                                    \
  }                                                                                                \
  Y_DEFINE_SETUP_(t_n, if ((T_P) != Y_TYPE_INVALID)                                                \
                           y_type_interface_add_prerequisite(y_define_type_id, (T_P));             \
                  _C_)                                                                             \
  Y_DEFINE_GET_TYPE_(t_n, Y_TYPE_INTERFACE, #TN, sizeof(TN##Interface), t_n##_default_intern_init, \
                     0, NULL, Y_TYPE_FLAG_NONE)                                                    \
  typedef int t_n##_defined

Y_END_DECLS

#endif
