// What running out of memory does. By default an allocation failure aborts
// (the library's callers may want a core dump); a tool asks instead to end
// with a message and status 1, for `new` and y_malloc alike.
#pragma once

#include <cstddef>

// Call once, after y_i18n_init, so the message is ready before memory runs
// out. It names program, else the name given to y_set_prgname.
void y_exit_on_out_of_memory(const char *program = nullptr);

// Reports the failure to allocate n bytes and ends the process: with
// "PROGRAM: Out of memory" and status 1 after y_exit_on_out_of_memory,
// else with an abort.
[[noreturn]] void y_out_of_memory(std::size_t n);

// The same for another resource the process cannot go on without (file
// descriptors for its main loop, ...): "PROGRAM: MESSAGE" and status 1 after
// y_exit_on_out_of_memory, else MESSAGE is logged as an error (an abort).
[[noreturn]] void y_out_of_resources(const char *message);
