// The pool of shared byte strings.
#include "schema-bytes.h"

#include <functional>
#include <unordered_set>

namespace {

struct BytesHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view bytes) const {
    return std::hash<std::string_view>{}(bytes);
  }
};

}  // namespace

InternedBytes &InternedBytes::operator=(std::string_view bytes) {
  // Kept to the end of the run, like the records that point here.
  static auto *pool = new std::unordered_set<std::string, BytesHash, std::equal_to<>>;
  if (bytes.empty()) {
    value_ = nullptr;
    return *this;
  }
  auto found = pool->find(bytes);
  value_ = found != pool->end() ? &*found : &*pool->emplace(bytes).first;
  return *this;
}
