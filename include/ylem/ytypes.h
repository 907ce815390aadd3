/* Basic scalar types and macros shared by the public C headers.
 *
 * printf formats for the types whose length modifier differs between
 * platforms, used after the "%":
 *   printf ("%" Y_INT64_FORMAT " of %" Y_SIZE_FORMAT "\n", offset, size); */
#ifndef YLEM_YTYPES_H
#define YLEM_YTYPES_H

#include <stddef.h>
#include <inttypes.h>
#include <stdint.h>

#ifdef __cplusplus
#define Y_BEGIN_DECLS extern "C" {
#define Y_END_DECLS }
#else
#define Y_BEGIN_DECLS
#define Y_END_DECLS
#endif

typedef int8_t yint8;
typedef uint8_t yuint8;
typedef int16_t yint16;
typedef uint16_t yuint16;
typedef int32_t yint32;
typedef uint32_t yuint32;
typedef int64_t yint64;
typedef uint64_t yuint64;
typedef char ychar;
typedef unsigned char yuchar;
typedef int yint;
typedef unsigned int yuint;
typedef long ylong;
typedef unsigned long yulong;
typedef size_t ysize;
typedef ptrdiff_t yssize;
typedef float yfloat;
typedef double ydouble;
typedef int yboolean;
typedef void *ypointer;
typedef const void *yconstpointer;
typedef yuint32 YQuark;

#define Y_INT64_FORMAT PRId64
#define Y_UINT64_FORMAT PRIu64
#define Y_SIZE_FORMAT "zu"
#define Y_SSIZE_FORMAT "td"

/* Called to release user data handed to the platform along with it. */
typedef void (*YDestroyNotify)(ypointer data);

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#if defined(__GNUC__)
#define Y_GNUC_INTERNAL __attribute__((visibility("hidden")))
#define Y_GNUC_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#define Y_GNUC_NORETURN __attribute__((noreturn))
#define Y_GNUC_UNUSED __attribute__((unused))
/* A variadic list that a NULL ends: the compiler warns when it is missing. */
#define Y_GNUC_NULL_TERMINATED __attribute__((__sentinel__))
#else
#define Y_GNUC_INTERNAL
#define Y_GNUC_PRINTF(fmt, args)
#define Y_GNUC_NORETURN
#define Y_GNUC_UNUSED
#define Y_GNUC_NULL_TERMINATED
#endif

#define Y_STRINGIFY_ARG(x) #x
#define Y_STRINGIFY(x) Y_STRINGIFY_ARG(x)

#endif
