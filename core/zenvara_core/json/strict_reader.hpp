#pragma once
// Strict reading of a JSON document into records. Every error rejects the
// whole document and says where reading stopped: the syntax errors of the
// parser, bytes that are not UTF-8, control characters inside strings, a
// second value after the first, and, inside records, repeated and missing
// keys and values of the wrong type. Keys a record does not know are walked
// to their end and skipped.

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "zenvara_core/json/read_error.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/text/enum_texts.hpp"
#include "zenvara_core/text/excerpt.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::json {

using Value = simdjson::ondemand::value;

class StrictReader;

/// One key of a record object: how its value is read and written.
template <typename Record>
struct Field {
  std::string_view key;
  bool required;
  bool (*read)(StrictReader& reader, Value& value, Record& record);
  void (*write)(Writer& writer, const Record& record);
  /// Null: the key is always written; otherwise only when this says so.
  bool (*present)(const Record& record) = nullptr;
};

/// The keys of one kind of record. Their order is the order of keys on
/// output and the order in which a missing field is reported.
template <typename Record, std::size_t N>
struct RecordRules {
  /// The record's name in messages, such as "Mission".
  std::string_view name;
  std::array<Field<Record>, N> fields;
};

class StrictReader {
 public:
  /// Date-times and enumeration texts are short; a longer text is refused
  /// before it is copied or quoted.
  static constexpr std::size_t kMaxDateTextBytes = 64;
  static constexpr std::size_t kMaxEnumTextBytes = 64;

  explicit StrictReader(std::string_view text);

  /// Reads the whole text, whose one value `read_root` reads into a `T`.
  template <typename T, typename ReadRoot>
  std::expected<T, ReadError> read(ReadRoot read_root) {
    T result{};
    if (!read_document([&](Value& root) { return read_root(*this, root, result); })) return error();
    return result;
  }

  /// An object by `rules`.
  template <typename Record, std::size_t N>
  bool record(Value& value, const RecordRules<Record, N>& rules, Record& out);
  /// An array of at most `max_count` objects by `rules`.
  template <typename Record, std::size_t N>
  bool list(Value& value, const RecordRules<Record, N>& rules, std::size_t max_count, std::vector<Record>& out);

  /// An object of keys not known beforehand: `entry(reader, key, value)`
  /// reads or skips each value, in the order of the text. Repeated keys are
  /// handed on as they come.
  template <typename Entry>
  bool object(Value& value, Entry entry);

  /// A value of any type, checked and walked to its end.
  bool any(Value& value);
  bool text(Value& value, std::string& out, std::size_t max_bytes);
  /// A string of any length into `out`; a value of any other type empties
  /// `out` and is walked to its end. Either way `kind` says what the value
  /// is, as messages name it ("a string", "a number", "null", "an array", ...).
  bool text_or_kind(Value& value, std::optional<std::string>& out, std::string_view& kind);
  bool optional_text(Value& value, std::optional<std::string>& out, std::size_t max_bytes);
  /// An integer within the signed 32-bit range.
  bool int32(Value& value, std::int32_t& out);
  bool optional_int32(Value& value, std::optional<std::int32_t>& out);
  bool optional_number(Value& value, std::optional<double>& out);
  bool boolean(Value& value, bool& out);
  /// An RFC 3339 date-time text.
  bool instant(Value& value, time::Instant& out);
  bool optional_instant(Value& value, std::optional<time::Instant>& out);
  /// One of the values of `texts`, by its text.
  template <typename E, std::size_t N>
  bool enumeration(Value& value, const std::array<text::EnumText<E>, N>& texts, E& out);

 private:
  struct Failure {
    std::size_t offset;
    std::string message;
  };

  // Null, which empties `out`, or a value that `read` reads into it.
  template <typename T, typename Read>
  bool or_null(Value& value, std::optional<T>& out, Read read);
  // A number that is not null (the one caller allows null).
  bool number(Value& value, double& out);
  bool read_document(const std::function<bool(Value& root)>& read_root);
  std::unexpected<ReadError> error() const;
  bool stage_one_error(simdjson::error_code code);

  // The failing field's record and key before `problem`, inside a record.
  std::string field_prefix(std::string_view problem) const;
  bool fail_at_offset(std::size_t offset, std::string message);
  bool fail_at(const char* at, std::string message);
  // Where the document's reading stands: the current token, or the end.
  const char* current() const;
  const char* location(Value& value);
  const char* closing_brace() const;
  bool syntax(simdjson::error_code code);
  bool syntax(simdjson::error_code code, const char* at);
  bool type_of(Value& value, simdjson::ondemand::json_type& type);
  bool take_null(Value& value, bool& null);
  bool mismatch(Value& value, const char* start, simdjson::ondemand::json_type found, std::string_view expected);
  bool skip(Value& value, int depth);
  // The key of a record entry, or false; `at` is where its quote stands.
  bool key_of(simdjson::ondemand::field& field, std::string_view& key, const char*& at);
  bool start_record(Value& value, std::string_view name, simdjson::ondemand::object& object);
  bool start_object(Value& value, std::string_view expected, simdjson::ondemand::object& object);
  bool start_list(Value& value, std::string_view name, simdjson::ondemand::array& array);

  std::string_view text_;
  simdjson::padded_string buffer_;
  simdjson::ondemand::parser parser_;
  simdjson::ondemand::document* document_ = nullptr;
  // The field being read, for messages.
  std::string_view record_;
  std::string_view key_;
  std::optional<Failure> failure_;
};

/// `value` as a quoted JSON string.
std::string json_quoted(std::string_view value);

template <typename Record, std::size_t N>
bool StrictReader::record(Value& value, const RecordRules<Record, N>& rules, Record& out) {
  static_assert(N <= 32);
  simdjson::ondemand::object object;
  if (!start_record(value, rules.name, object)) return false;
  std::bitset<32> seen;
  for (auto entry : object) {
    simdjson::ondemand::field field;
    if (const auto code = std::move(entry).get(field)) return syntax(code);
    std::string_view key;
    const char* key_at = nullptr;
    if (!key_of(field, key, key_at)) return false;
    const auto rule = std::ranges::find(rules.fields, key, &Field<Record>::key);
    Value field_value = field.value();
    if (rule == rules.fields.end()) {
      if (!skip(field_value, 0)) return false;
      continue;
    }
    const auto index = static_cast<std::size_t>(rule - rules.fields.begin());
    if (seen[index]) {
      return fail_at(key_at, fmt::format("{} field {} appears twice", rules.name, json_quoted(key)));
    }
    seen[index] = true;
    record_ = rules.name;
    key_ = rule->key;
    if (!rule->read(*this, field_value, out)) return false;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (rules.fields[i].required && !seen[i]) {
      return fail_at(closing_brace(),
                     fmt::format("{} field {} is missing", rules.name, json_quoted(rules.fields[i].key)));
    }
  }
  return true;
}

template <typename Entry>
bool StrictReader::object(Value& value, Entry entry) {
  simdjson::ondemand::object object;
  if (!start_object(value, "expected an object", object)) return false;
  for (auto item : object) {
    simdjson::ondemand::field field;
    if (const auto code = std::move(item).get(field)) return syntax(code);
    std::string_view key;
    const char* key_at = nullptr;
    if (!key_of(field, key, key_at)) return false;
    Value field_value = field.value();
    if (!entry(*this, key, field_value)) return false;
  }
  return true;
}

template <typename Record, std::size_t N>
bool StrictReader::list(Value& value, const RecordRules<Record, N>& rules, std::size_t max_count,
                        std::vector<Record>& out) {
  simdjson::ondemand::array array;
  if (!start_list(value, rules.name, array)) return false;
  // Reading an element moves the message context into it; each element's
  // own type error belongs to the field that holds the list.
  const auto outer_record = record_;
  const auto outer_key = key_;
  for (auto element : array) {
    Value item;
    if (const auto code = std::move(element).get(item)) return syntax(code);
    record_ = outer_record;
    key_ = outer_key;
    if (out.size() == max_count) {
      return fail_at(location(item), field_prefix(fmt::format("more than {} {} objects", max_count, rules.name)));
    }
    Record record_value{};
    if (!record(item, rules, record_value)) return false;
    out.push_back(std::move(record_value));
  }
  return true;
}

template <typename E, std::size_t N>
bool StrictReader::enumeration(Value& value, const std::array<text::EnumText<E>, N>& texts, E& out) {
  const char* start = location(value);
  std::string content;
  if (!text(value, content, kMaxEnumTextBytes)) return false;
  const auto found = text::enum_value(texts, content);
  if (!found) {
    std::string allowed;
    for (const auto& entry : texts) {
      if (!allowed.empty()) allowed += ", ";
      allowed += json_quoted(entry.text);
    }
    return fail_at(start, field_prefix(fmt::format("unknown value {}, expected one of {}",
                                                   text::quoted_excerpt(content), allowed)));
  }
  out = *found;
  return true;
}

}  // namespace zenvara_core::json
