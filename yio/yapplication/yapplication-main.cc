// yapplication: lists, launches and sends actions to D-Bus activatable
// applications.
#include "yapplication-tool.h"
#include "ylem/i18n.h"
#include "ylem/oom.h"
#include "ylem/output.h"

int main(int argc, char **argv) {
  y_i18n_init();
  y_exit_on_out_of_memory("yapplication");
  y_stdout_use_large_buffer();
  return y_exit_status_checked(yapplication_run(argc, argv));
}
