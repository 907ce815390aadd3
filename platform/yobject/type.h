// The type registry: fundamental types with fixed identifiers (multiples of
// 4 from 0 to 1020) and derived types registered below a parent.
#pragma once

#include <ylem/ytypes.h>

using YType = yuint32;

#define Y_TYPE_FUNDAMENTAL_SHIFT 2
#define Y_TYPE_MAKE_FUNDAMENTAL(x) (static_cast<YType>((x) << Y_TYPE_FUNDAMENTAL_SHIFT))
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

// Makes sure the registry, with the fundamental types and the core's own
// types, is set up; `type` names the type the caller is about to use.
void y_type_ensure(YType type);

// Registers a derived type below `parent`; returns 0 (with a critical report)
// when the name is taken or the parent unknown. Registering the same name
// below the same parent again returns the existing identifier.
YType y_type_register_static(YType parent, const char *name);

const char *y_type_name(YType type);  // null when not registered
YType y_type_from_name(const char *name);  // 0 when no such type
YType y_type_parent(YType type);  // 0 for fundamental and unknown types
YType y_type_fundamental(YType type);
bool y_type_is_a(YType type, YType is_a_type);
yuint y_type_depth(YType type);  // 1 for a fundamental type, 0 when unknown

// The direct children in registration order, ended by 0; free with y_free
// (or free()). n_children may be null.
YType *y_type_children(YType type, yuint *n_children);
