/*
 * Turns the JSON argument text of a command call into a list of keys, then answers lookups from
 * that list. Syntax errors and a root that is not an object fail in parse; a missing key or a
 * wrong type shows only when string asks for that key.
 */
#include "shell/command_args.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "zenvara_core/json/strict_reader.hpp"

namespace zenvara_app::shell {

namespace json = zenvara_core::json;

CommandArgs::CommandArgs(std::string command, std::vector<Argument> arguments)
    : command_(std::move(command)), arguments_(std::move(arguments)) {}

std::expected<CommandArgs, std::string> CommandArgs::parse(std::string command,
                                                           std::string_view args_json) {
  json::StrictReader reader(args_json);
  auto arguments = reader.read<std::vector<Argument>>(
      [](json::StrictReader& r, json::Value& root, std::vector<Argument>& out) {
        // Each key gets an entry of its own, even a repeated one, holding either its text or the
        // kind of value found.
        return r.object(root, [&out](json::StrictReader& entry_reader, std::string_view key, json::Value& value) {
          Argument& argument = out.emplace_back();
          argument.key.assign(key);
          return entry_reader.text_or_kind(value, argument.text, argument.kind);
        });
      });
  if (!arguments) {
    // Where in one short argument object is no help to the page; what is.
    return std::unexpected(
        fmt::format("invalid args for command `{}`: {}", command, arguments.error().problem));
  }
  // The command name moves only here, because the error text above still needs it.
  return CommandArgs(std::move(command), std::move(*arguments));
}

std::expected<std::string, std::string> CommandArgs::string(std::string_view key) const {
  // Takes the first match in text order, so {"id":"first","id":2} gives "first".
  const auto found = std::ranges::find(arguments_, key, &Argument::key);
  if (found == arguments_.end()) {
    return std::unexpected(fmt::format("command {} missing required key {}", command_, key));
  }
  // For {"missionId":42} there is no text and the kind is "a number", which ends the message.
  if (!found->text) {
    return std::unexpected(
        fmt::format("invalid args `{}` for command `{}`: expected a string, found {}", key,
                    command_, found->kind));
  }
  return *found->text;
}

}  // namespace zenvara_app::shell
