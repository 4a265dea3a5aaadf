#pragma once
// Shared objects that the application registers for its commands.

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

namespace zenvara_app::shell {

/// Objects registered under a key, for the command handlers to find. Safe to
/// use from any thread. Entries are never replaced or removed: what a
/// command finds stays valid for the life of the application.
class AppState {
 public:
  /// Registers `value` under `key`; false when the key is taken already.
  template <typename T>
  bool manage(std::string key, std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    return entries_.try_emplace(std::move(key), Entry{std::type_index(typeid(T)), std::move(value)})
        .second;
  }

  /// The object under `key`, or null when none is registered there or it is
  /// of another type.
  template <typename T>
  std::shared_ptr<T> get(std::string_view key) const {
    std::shared_lock lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end() || found->second.type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(found->second.value);
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> value;
  };
  // Guards entries_: written by manage (the setup hook), read by commands on any thread.
  mutable std::shared_mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace zenvara_app::shell
