// What running out of memory does. By default an allocation failure aborts
// (the library's callers may want a core dump); a tool asks instead to end
// with a message and status 1, for `new` and y_malloc alike.
#pragma once

#include <cstddef>

#include "ylem/private-abi.h"

#include "ylem/private-abi.h"

// Call once, after y_i18n_init, so the message is ready before memory runs
// out. It names program, else the name given to y_set_prgname.
extern "C" void y_exit_on_out_of_memory(const char *program = nullptr)
    Y_PRIVATE_ABI(y__exit_on_out_of_memory);

// Reports the failure to allocate n bytes and ends the process: with
// "PROGRAM: Out of memory" and status 1 after y_exit_on_out_of_memory,
// else with an abort.
[[noreturn]] void y_out_of_memory(std::size_t n) Y_PRIVATE_ABI(y__out_of_memory);
