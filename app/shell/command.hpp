#pragma once
// Command calls from the page and their answers.

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/app_handle.hpp"

namespace zenvara_app::shell {

/// One command call from the page.
struct CommandRequest {
  std::string command;    // the name as the page gave it
  std::string args_json;  // the page's argument object, as JSON text
};

/// A command's answer: its result as JSON text, or the error text that the
/// page's call fails with.
using CommandResult = std::expected<std::string, std::string>;

/// Sends the answer of one command call back to the page. Copyable and
/// callable from any thread; the answer travels to the page on the GTK
/// thread. Only the first answer counts. When every copy is gone unanswered
/// the page's call fails with "command `NAME` ended without an answer", so
/// a dropped task never leaves the page waiting for ever.
class Responder {
 public:
  /// `deliver` runs once, on the GTK thread, with the answer.
  Responder(std::string command, std::function<void(CommandResult)> deliver);

  void operator()(CommandResult result) const;
  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

/// Decides whether `request` names a command. If it does, the handler starts
/// it, answers through the responder (now or later, from any thread) and
/// returns true. If not, it returns false without answering, and the shell
/// fails the call with its own error. `app` gives access to the registered
/// state. Called on the GTK thread: it must not block; work that waits
/// belongs in a task of the async runtime.
using CommandHandler =
    std::function<bool(AppHandle app, const CommandRequest& request, Responder respond)>;

/// The shell's error for a command name that no handler knows.
std::string unknown_command_error(std::string_view command);

}  // namespace zenvara_app::shell
