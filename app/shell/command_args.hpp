#pragma once
// The named arguments of one command call.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace zenvara_app::shell {

/// Decodes the page's argument object. Error texts are the ones the page
/// sees: "command NAME missing required key KEY" and
/// "invalid args `KEY` for command `NAME`: MESSAGE".
class CommandArgs {
 public:
  /// Fails when `args_json` is not a JSON object.
  static std::expected<CommandArgs, std::string> parse(std::string command,
                                                       std::string_view args_json);

  CommandArgs(CommandArgs&&) noexcept;
  CommandArgs& operator=(CommandArgs&&) noexcept;
  ~CommandArgs();

  /// The text under `key`.
  std::expected<std::string, std::string> string(std::string_view key) const;

  const std::string& command() const { return command_; }

 private:
  struct Document;
  CommandArgs(std::string command, std::unique_ptr<Document> document);

  std::string command_;
  std::unique_ptr<Document> document_;
};

}  // namespace zenvara_app::shell
