// File change watches on inotify, as main-loop sources: the file's
// directory is watched so that a replaced file is still seen.
#include "ylem/filewatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "ylem/fd.h"
#include "ylem/log.h"
#include "ylem/mainloop-private.h"

using namespace ylem_loop;

namespace {

constexpr uint32_t kDirectoryEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                      IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                      IN_ONLYDIR;

std::string parent_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string absolute(const char *path) {
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

struct FileWatch : YIOSource {
  YFileWatchFunc function = nullptr;
  std::string path;       // as the caller gave it, handed back in callbacks
  std::string directory;  // absolute
  std::string name;
  std::string watched;  // the directory or the ancestor being watched
  Fd inotify;
  int wd = -1;

  void detach() override {
    if (event_source) event_source = y__sd_event_source_unref(event_source);
    inotify.reset();
  }

  // Watches the deepest existing directory on the way to the file's own.
  // Returns a negative errno when nothing could be watched.
  int arm() {
    if (wd >= 0) inotify_rm_watch(inotify.get(), wd);
    wd = -1;
    std::string candidate = directory;
    // A directory on the way may be created between our look at it and the
    // watch on its parent, whose creation event we then never see: after
    // watching an ancestor, look again, and start over while the way has
    // grown (bounded, in case something keeps making and removing it).
    for (int attempts = 0;;) {
      wd = inotify_add_watch(inotify.get(), candidate.c_str(), kDirectoryEvents);
      if (wd >= 0) {
        watched = candidate;
        if (candidate == directory || ++attempts > 64 || !next_step_exists(candidate)) return 0;
        inotify_rm_watch(inotify.get(), wd);
        wd = -1;
        candidate = directory;
        continue;
      }
      if ((errno != ENOENT && errno != ENOTDIR) || candidate == "/") return -errno;
      candidate = parent_of(candidate);
    }
  }

  // Whether the directory one level below `ancestor` towards ours exists.
  bool next_step_exists(const std::string &ancestor) const {
    size_t start = ancestor == "/" ? 1 : ancestor.size() + 1;
    std::string next = directory.substr(0, directory.find('/', start));
    struct stat st;
    return stat(next.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool at_target() const { return watched == directory; }

  bool dispatch() override;
};

// What an event in the watched directory means for the file.
unsigned events_for_file(uint32_t mask) {
  unsigned events = 0;
  if (mask & IN_CLOSE_WRITE) events |= Y_FILE_WATCH_CHANGED;
  if (mask & (IN_CREATE | IN_MOVED_TO)) events |= Y_FILE_WATCH_CREATED;
  if (mask & (IN_DELETE | IN_MOVED_FROM)) events |= Y_FILE_WATCH_DELETED;
  if (mask & IN_ATTRIB) events |= Y_FILE_WATCH_ATTRIBUTES;
  return events;
}

}  // namespace

// Reads what the kernel queued and reports what concerns the file.
bool FileWatch::dispatch() {
  alignas(struct inotify_event) char buffer[8192];
  unsigned events = 0;
  bool rearm = false;
  for (;;) {
    ssize_t n = read(inotify.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (char *p = buffer; p < buffer + n;) {
      auto *event = reinterpret_cast<struct inotify_event *>(p);
      p += sizeof(struct inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        events |= Y_FILE_WATCH_OVERFLOW;
        rearm = true;
        continue;
      }
      if (event->wd != wd) continue;  // left over from an earlier watch
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        if (at_target()) events |= Y_FILE_WATCH_DELETED;
        rearm = true;
        continue;
      }
      if (!at_target()) {
        if (event->mask & (IN_CREATE | IN_MOVED_TO)) rearm = true;
        continue;
      }
      if (event->len > 0 && name == event->name) events |= events_for_file(event->mask);
    }
  }
  if (rearm) {
    bool was_at_target = at_target();
    if (int r = arm(); r < 0) {
      y_warning("Cannot watch “%s” any longer: %s", path.c_str(), strerror(-r));
      function(path.c_str(), events | Y_FILE_WATCH_DELETED, data);
      return false;
    }
    // The file may have appeared before its directory was watched.
    if (!was_at_target && at_target() && access((directory + "/" + name).c_str(), F_OK) == 0)
      events |= Y_FILE_WATCH_CREATED;
  }
  if (!events) return true;
  return function(path.c_str(), events, data);
}

yuint y_file_watch_add_full(int priority, const char *path, YFileWatchFunc function, ypointer data,
                            YDestroyNotify notify, YError **error) {
  y_return_val_if_fail(path != nullptr && path[0] != '\0', 0);
  y_return_val_if_fail(function != nullptr, 0);
  auto *watch = new FileWatch;
  watch->priority = priority;
  watch->function = function;
  watch->data = data;
  watch->notify = notify;
  watch->path = path;
  std::string full = absolute(path);
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  watch->directory = parent_of(full);
  watch->name = full.substr(full.find_last_of('/') + 1);

  int r = 0;
  watch->inotify.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!watch->inotify) r = -errno;
  if (r == 0) r = watch->arm();
  watch->poll_fd = watch->inotify.get();
  watch->poll_events = POLLIN;
  YMainContext *context = current_context();
  if (r == 0)
    r = y__sd_event_add_io(event_of(context), &watch->event_source, watch->inotify.get(), EPOLLIN,
                           on_io_ready, static_cast<YIOSource *>(watch));
  if (r < 0) {
    y_set_error(error, Y_FILE_ERROR, y_file_error_from_errno(-r), "Cannot watch “%s”: %s", path,
                strerror(-r));
    watch->detach();
    if (notify) notify(data);
    delete watch;
    return 0;
  }
  return attach(watch, context);
}

yuint y_file_watch_add(const char *path, YFileWatchFunc function, ypointer data, YError **error) {
  return y_file_watch_add_full(Y_PRIORITY_DEFAULT, path, function, data, nullptr, error);
}
