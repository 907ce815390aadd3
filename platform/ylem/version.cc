// The platform's version numbers, for tools that print them.
#include "ylem/version.h"

#include "ylem/config.h"

extern "C" {
const unsigned int ylem_major_version = YLEM_MAJOR_VERSION;
const unsigned int ylem_minor_version = YLEM_MINOR_VERSION;
const unsigned int ylem_micro_version = YLEM_MICRO_VERSION;
}
