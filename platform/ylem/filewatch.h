// A main-loop source that reports changes to one file through inotify.
//
// The watch is on the file's directory, filtered by name, so a file that is
// replaced by renaming another over it (as atomic writers do) stays
// watched. While the directory does not exist, its nearest existing
// ancestor is watched instead and the watch moves down as directories
// appear, so a file in a directory created later is still seen.
#pragma once

#include "ylem/error.h"
#include "ylem/mainloop.h"
#include "ylem/private-abi.h"

enum YFileWatchEvent : unsigned {
  Y_FILE_WATCH_CHANGED = 1 << 0,  // written and closed
  Y_FILE_WATCH_CREATED = 1 << 1,  // created, or another file renamed onto it
  Y_FILE_WATCH_DELETED = 1 << 2,  // removed, or renamed away
  Y_FILE_WATCH_ATTRIBUTES = 1 << 3,
  // The kernel dropped events: anything may have happened.
  Y_FILE_WATCH_OVERFLOW = 1 << 4,
};

// Called with the watched path and the events seen since the last call.
typedef bool (*YFileWatchFunc)(const char *path, unsigned events, ypointer data);

// Returns the source id, or 0 and an error (no ancestor of the path could
// be watched, or inotify is out of resources).
yuint y_file_watch_add_full(int priority, const char *path, YFileWatchFunc function, ypointer data,
                            YDestroyNotify notify, YError **error);
extern "C" yuint y_file_watch_add(const char *path, YFileWatchFunc function, ypointer data,
                                  YError **error) Y_PRIVATE_ABI(y__file_watch_add);
