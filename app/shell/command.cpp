#include "shell/command.hpp"

#include <fmt/format.h>

#include <utility>

#include "shell/main_thread.hpp"

namespace zenvara_app::shell {

struct Responder::Slot {
  std::string command;
  std::function<void(CommandResult)> deliver;
  std::atomic<bool> answered{false};

  ~Slot() {
    if (answered.load(std::memory_order_acquire) || !deliver) return;
    // The last copy may go on any thread; the page is told on the GTK thread.
    post_to_main([deliver = std::move(deliver), command = std::move(command)] {
      deliver(std::unexpected(fmt::format("command `{}` ended without an answer", command)));
    });
  }
};

Responder::Responder(std::string command, std::function<void(CommandResult)> deliver)
    : slot_(std::make_shared<Slot>()) {
  slot_->command = std::move(command);
  slot_->deliver = std::move(deliver);
}

void Responder::operator()(CommandResult result) const {
  if (slot_->answered.exchange(true, std::memory_order_acq_rel)) return;
  // Only the first caller gets here, and the slot outlives the call: moving
  // the function out races with nothing.
  post_to_main([deliver = std::move(slot_->deliver), result = std::move(result)]() mutable {
    if (deliver) deliver(std::move(result));
  });
}

bool Responder::answered() const {
  return slot_->answered.load(std::memory_order_acquire);
}

std::string unknown_command_error(std::string_view command) {
  return fmt::format("unknown command `{}`", command);
}

}  // namespace zenvara_app::shell
