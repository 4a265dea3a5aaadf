#pragma once
// The host's events on their way to the page: kept in order until the
// page's waiting call takes them all as one batch.

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

#include "zenvara_core/json/text.hpp"

namespace zenvara_app::shell {

class EventQueue {
 public:
  /// Keeps at most `max_bytes` of names and payloads; past that the oldest
  /// events go (the newest one always stays).
  explicit EventQueue(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  /// Adds one event; false when that pushed older ones out.
  bool push(std::string event, zenvara_core::json::Text payload);

  bool empty() const { return events_.empty(); }

  /// Every event kept, oldest first, as the JSON batch [[name, payload], ...],
  /// and an empty queue.
  std::string take_batch();

  void clear();

 private:
  std::size_t max_bytes_;
  std::size_t bytes_ = 0;
  std::deque<std::pair<std::string, zenvara_core::json::Text>> events_;
};

}  // namespace zenvara_app::shell
