/*
 * Prepares the process, runs the command line and passes its status through the final output
 * check.
 */
#include "ylem/i18n.h"
#include "ylem/log.h"
#include "ylem/oom.h"
#include "ylem/output.h"
#include "ysettings-tool.h"

int main(int argc, char **argv) {
  y_i18n_init();
  y_set_prgname("ysettings");
  y_exit_on_out_of_memory();
  y_stdout_use_large_buffer();
  return y_exit_status_checked(ysettings_run(argc, argv));
}
