#include "schema-files.h"

#include "schema-parse.h"
#include "schema-workers.h"
#include "ylem/error.h"
#include "ylem/fileutils.h"
#include "ylem/log.h"
#include "ylem/strfuncs.h"

#include <atomic>
#include <optional>
#include <thread>

namespace {

// One file parsed on a worker thread into a state of its own.
struct ReadAhead {
  ParseState state;
  std::string output;  // its warnings, printed when the file is taken
  bool ok = false;
  std::atomic<bool> done{false};
};

// Threads that parse files[first..] in order of index, each against `base`,
// which nobody changes while they run; the thread waiting for a file helps.
class ReadAheadPool {
 public:
  ReadAheadPool(const std::vector<std::string> &files, size_t first, const ParseState &base,
                unsigned n_threads)
      : files_(files), first_(first), base_(base), next_(first) {
    slots_.reserve(files.size() - first);
    for (size_t i = first; i < files.size(); i++) slots_.push_back(std::make_unique<ReadAhead>());
    schema_start_threads(threads_, n_threads, [this] { run(); });
  }

  ~ReadAheadPool() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread &t : threads_) t.join();
  }

  // Returns file `index` once it is parsed, parsing files meanwhile itself.
  ReadAhead &wait(size_t index) {
    ReadAhead &slot = *slots_[index - first_];
    while (!slot.done.load(std::memory_order_acquire) && parse_next()) {}
    slot.done.wait(false, std::memory_order_acquire);
    return slot;
  }

 private:
  void run() {
    while (!stop_.load(std::memory_order_relaxed) && parse_next()) {}
  }

  // Parses the next file nobody has claimed; false when none is left. Files
  // are claimed in increasing order, so every file up to the last claimed
  // one is finished or under way.
  bool parse_next() {
    size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    if (index >= files_.size()) return false;
    ReadAhead &slot = *slots_[index - first_];
    slot.state.base = &base_;
    slot.state.deferred_output = &slot.output;
    std::string contents;
    if (y_file_get_contents(files_[index].c_str(), contents, nullptr))
      slot.ok = parse_yschema_contents(slot.state, contents, nullptr);
    slot.done.store(true, std::memory_order_release);
    slot.done.notify_one();
    return true;
  }

  const std::vector<std::string> &files_;
  const size_t first_;
  const ParseState &base_;
  std::vector<std::unique_ptr<ReadAhead>> slots_;
  std::atomic<size_t> next_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

template <typename Table>
bool defines_none_of(const Table &defined, const Table &present) {
  for (const auto &entry : defined)
    if (present.count(entry.first)) return false;
  return true;
}

// Moves a file parsed ahead into `state` when that is what parsing it now
// would give: it succeeded against the definitions before the read-ahead,
// and none of its ids was defined by a file since.
bool take(ParseState &state, ReadAhead &ahead) {
  ParseState &file = ahead.state;
  if (!ahead.ok || !defines_none_of(file.schema_table, state.schema_table) ||
      !defines_none_of(file.enum_table, state.enum_table) ||
      !defines_none_of(file.flags_table, state.flags_table))
    return false;
  state.schema_table.merge(file.schema_table);
  state.enum_table.merge(file.enum_table);
  state.flags_table.merge(file.flags_table);
  if (!ahead.output.empty()) y_printerr("%s", ahead.output.c_str());
  return true;
}

}  // namespace

std::unique_ptr<SchemaTable> parse_yschema_files(const std::vector<std::string> &files,
                                                 bool strict) {
  // Types mostly come from the ".enums.xml" files in front; the rest are
  // read against what those define.
  ParseState types;
  size_t i = 0;
  for (; i < files.size() && y_str_has_suffix(files[i].c_str(), ".enums.xml"); i++)
    if (!parse_yschema_file(types, files[i], strict)) return nullptr;

  ParseState state;
  state.base = &types;
  {
    std::optional<ReadAheadPool> pool;
    size_t rest = files.size() - i;
    unsigned n_threads = schema_worker_count(rest);
    if (n_threads >= 2) pool.emplace(files, i, types, n_threads - 1);
    for (; i < files.size(); i++) {
      if (pool && take(state, pool->wait(i))) continue;
      if (!parse_yschema_file(state, files[i], strict)) return nullptr;
    }
  }
  state.schema_table.merge(types.schema_table);
  return std::make_unique<SchemaTable>(std::move(state.schema_table));
}
