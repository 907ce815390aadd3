// The zlib streams (RFC 1950) that compressed resource entries are stored as.
#pragma once

#include <ylem/yerror.h>
#include <ylem/ytypes.h>

#include <cstddef>

// Compresses `size` bytes at level 9 into a new malloc'd buffer (*out,
// released with free) of *out_size bytes.
bool y_resource_zlib_compress(const void *data, std::size_t size, void **out,
                              std::size_t *out_size, YError **error);

// Inflates a whole zlib stream that must hold exactly `expected_size` bytes
// into a new malloc'd buffer; fails on a damaged, short or long stream.
bool y_resource_zlib_inflate(const void *data, std::size_t size, std::size_t expected_size,
                             void **out, YError **error);
