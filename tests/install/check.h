/* The check of the object system's fixture programs: a failed check prints
 * "FAILED file:line: expression" and is counted in `failures`. */
#ifndef INSTALL_FIXTURE_CHECK_H
#define INSTALL_FIXTURE_CHECK_H

#include <stdio.h>

static int failures;
#define CHECK(expr)                                            \
  do {                                                         \
    if (!(expr)) {                                             \
      printf("FAILED %s:%d: %s\n", __FILE__, __LINE__, #expr); \
      failures++;                                              \
    }                                                          \
  } while (0)

#endif
