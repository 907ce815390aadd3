// The run-time version of the platform library, for tools that print it.
#pragma once

extern "C" {
extern const unsigned int ylem_major_version;
extern const unsigned int ylem_minor_version;
extern const unsigned int ylem_micro_version;
}
