/* Counters and the one boxed type of the test closure runtime. */
#ifndef TEST_CLOSURE_RUNTIME_H
#define TEST_CLOSURE_RUNTIME_H

#include "ylem-object.h"

/* A boxed type: a point, copied by value. Its type id leaves the
 * static-scope bit clear. */
#define TEST_TYPE_POINT ((YType) 0x40)
typedef struct {
  int x, y;
} TestPoint;

extern int test_strings_copied;
extern int test_strings_freed;
extern int test_boxed_copied;
extern int test_boxed_freed;

#endif
