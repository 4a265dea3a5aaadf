#pragma once
// The named arguments of one command call.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvara_app::shell {

/// Decodes the page's argument object. Error texts are the ones the page
/// sees: "command NAME missing required key KEY" and
/// "invalid args `KEY` for command `NAME`: MESSAGE".
class CommandArgs {
 public:
  /// Fails when `args_json` is not a JSON object.
  static std::expected<CommandArgs, std::string> parse(std::string command,
                                                       std::string_view args_json);

  /// The text under `key`.
  std::expected<std::string, std::string> string(std::string_view key) const;

  const std::string& command() const { return command_; }

 private:
  /// One key of the object: its text when it holds one, and what it holds.
  struct Argument {
    std::string key;
    std::optional<std::string> text;
    std::string_view kind;  // "a string", "a number", ...: static texts of the reader
  };

  CommandArgs(std::string command, std::vector<Argument> arguments);

  std::string command_;
  std::vector<Argument> arguments_;  // in the order of the text; the first of a repeated key counts
};

}  // namespace zenvara_app::shell
