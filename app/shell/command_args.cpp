#include "shell/command_args.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <utility>

namespace zenvara_app::shell {
namespace {

std::string_view kind_of(simdjson::dom::element_type type) {
  using simdjson::dom::element_type;
  switch (type) {
    case element_type::ARRAY:
      return "an array";
    case element_type::OBJECT:
      return "an object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
      return "a number";
    case element_type::STRING:
      return "a string";
    case element_type::BOOL:
      return "a boolean";
    case element_type::NULL_VALUE:
      return "null";
  }
  return "an unknown value";
}

}  // namespace

struct CommandArgs::Document {
  simdjson::dom::parser parser;
  simdjson::dom::object object;
};

CommandArgs::CommandArgs(std::string command, std::unique_ptr<Document> document)
    : command_(std::move(command)), document_(std::move(document)) {}
CommandArgs::CommandArgs(CommandArgs&&) noexcept = default;
CommandArgs& CommandArgs::operator=(CommandArgs&&) noexcept = default;
CommandArgs::~CommandArgs() = default;

std::expected<CommandArgs, std::string> CommandArgs::parse(std::string command,
                                                           std::string_view args_json) {
  auto document = std::make_unique<Document>();
  simdjson::dom::element root;
  if (auto error = document->parser.parse(args_json.data(), args_json.size()).get(root); error) {
    return std::unexpected(
        fmt::format("invalid args for command `{}`: {}", command, simdjson::error_message(error)));
  }
  if (root.get(document->object) != simdjson::SUCCESS) {
    return std::unexpected(
        fmt::format("invalid args for command `{}`: expected an object, found {}", command,
                    kind_of(root.type())));
  }
  return CommandArgs(std::move(command), std::move(document));
}

std::expected<std::string, std::string> CommandArgs::string(std::string_view key) const {
  simdjson::dom::element value;
  if (document_->object.at_key(key).get(value) != simdjson::SUCCESS) {
    return std::unexpected(fmt::format("command {} missing required key {}", command_, key));
  }
  std::string_view text;
  if (value.get(text) != simdjson::SUCCESS) {
    return std::unexpected(
        fmt::format("invalid args `{}` for command `{}`: expected a string, found {}", key,
                    command_, kind_of(value.type())));
  }
  return std::string(text);
}

}  // namespace zenvara_app::shell
