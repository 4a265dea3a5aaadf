/*
 * Holds events in order with a running byte count, which has to change with the deque so that a
 * push can evict from the front without adding everything up again.
 */
#include "shell/event_queue.hpp"

#include "zenvara_core/json/writer.hpp"

namespace zenvara_app::shell {

bool EventQueue::push(std::string event, zenvara_core::json::Text payload) {
  // Counted before the moves below, which may leave both strings empty.
  bytes_ += event.size() + payload.str().size();
  events_.emplace_back(std::move(event), std::move(payload));
  bool dropped = false;
  // Stopping at one event keeps the newest, even when it alone exceeds the bound.
  while (bytes_ > max_bytes_ && events_.size() > 1) {
    bytes_ -= events_.front().first.size() + events_.front().second.str().size();
    events_.pop_front();
    dropped = true;
  }
  return !dropped;
}

std::string EventQueue::take_batch() {
  // The payloads are JSON already: they go into the batch as they are.
  zenvara_core::json::Writer batch;
  batch.begin_array();
  for (const auto& [event, payload] : events_) batch.begin_array().string(event).raw(payload).end_array();
  batch.end_array();
  clear();
  return batch.take();
}

void EventQueue::clear() {
  events_.clear();
  bytes_ = 0;
}

}  // namespace zenvara_app::shell
