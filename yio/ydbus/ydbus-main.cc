// ydbus: a command-line client of the D-Bus message bus.
#include "ydbus-tool.h"
#include "ylem/i18n.h"
#include "ylem/oom.h"
#include "ylem/output.h"

int main(int argc, char *argv[]) {
  y_i18n_init();
  y_exit_on_out_of_memory("ydbus");
  y_stdout_use_large_buffer();
  return y_exit_status_checked(ydbus_run(argc, argv));
}
