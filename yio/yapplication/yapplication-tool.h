// The core of yapplication, shared by the tool and its tests.
#pragma once

// Runs one yapplication command line (argv is null-terminated); the exit
// status before the check that standard output was not lost.
int yapplication_run(int argc, char **argv);
