// Names under which the platform's shared libraries call each other.
//
// A function of a lower layer that the shared library of an upper layer (or
// a program linking the shared libraries) calls is a C function exported as
// y__NAME, in the library's private version node, so that no application
// binds to it by accident and no C++-mangled name leaves a library. Its
// declaration carries the exported name and the platform's sources keep
// calling it by its own name:
//
//   YDir *y_dir_open(const char *path, yuint flags, YError **error)
//       Y_PRIVATE_ABI(y__dir_open);
//
// C++ conveniences over such functions stay inline in the headers, so they
// are compiled into each library that uses them.
#pragma once

#define Y_PRIVATE_ABI(exported_name) __asm__(#exported_name)
