// ysettings: lists schemas, keys and children, and reads, writes, resets,
// checks and monitors settings values through the settings facility.
#pragma once

// Runs the command line (argv[0] is the program) and returns the exit
// status. Nothing here ends the process; standard output is left to the
// caller to check.
int ysettings_run(int argc, char **argv);
