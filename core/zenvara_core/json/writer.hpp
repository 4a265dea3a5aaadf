#pragma once
// A small streaming JSON writer with the output rules the host relies on:
// numbers in the shortest text that reads back as the same value, non-finite
// numbers as null, keys in the order they are written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zenvara_core/json/text.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::json {

class Writer {
 public:
  /// indent 0 writes compact JSON; otherwise each value on its own line,
  /// nested by `indent` spaces, with ": " after keys.
  explicit Writer(int indent = 0) : indent_(indent) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);

  Writer& string(std::string_view value);
  Writer& null();
  Writer& boolean(bool value);
  /// Shortest round-trip form of the 64-bit value; NaN and infinities as null.
  Writer& number(double value);
  /// Shortest form that reads back as the same 32-bit value; non-finite as null.
  Writer& number_f32(float value);
  Writer& integer(std::int64_t value);
  Writer& unsigned_integer(std::uint64_t value);
  /// Inserts a value written before.
  Writer& raw(const Text& json);

  /// RFC 3339 text in UTC.
  Writer& instant(time::Instant value);

  /// The value, or null when it holds nothing.
  Writer& optional_string(const std::optional<std::string>& value) { return value ? string(*value) : null(); }
  Writer& optional_number(const std::optional<double>& value) { return value ? number(*value) : null(); }
  Writer& optional_integer(const std::optional<std::int64_t>& value) { return value ? integer(*value) : null(); }
  Writer& optional_unsigned_integer(const std::optional<std::uint64_t>& value) {
    return value ? unsigned_integer(*value) : null();
  }
  Writer& optional_instant(const std::optional<time::Instant>& value) { return value ? instant(*value) : null(); }

  /// An array of `items` in order, each written by `write_item(writer, item)`.
  template <typename Range, typename WriteItem>
  Writer& array(const Range& items, WriteItem write_item) {
    begin_array();
    for (const auto& item : items) write_item(*this, item);
    return end_array();
  }

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  /// The one value written, as JSON text. Throws `std::logic_error` when
  /// what was written is not one complete value (a bug of the caller's).
  Text take_text();

 private:
  void before_value(bool is_key = false);
  void newline();
  Writer& open(char bracket, bool is_object);
  Writer& close(char bracket);
  template <typename T>
  Writer& append_number(T value);

  struct Frame {
    bool is_object;
    bool empty = true;
  };
  int indent_;
  bool after_key_ = false;
  // Values begun outside any array or object, and whether a key stood
  // anywhere but before an object's value or a value in an object lacked
  // one: what tells a complete value from a caller's slip.
  int root_values_ = 0;
  bool malformed_ = false;
  std::vector<Frame> stack_;
  std::string out_;
};

/// `items` as the text of one JSON array (see `Writer::array`); `indent` as
/// for `Writer`.
template <typename Range, typename WriteItem>
std::string array_text(const Range& items, int indent, WriteItem write_item) {
  Writer writer(indent);
  writer.array(items, write_item);
  return writer.take();
}

/// The shortest text of a finite double that reads back as the same value.
std::string format_number(double value);

}  // namespace zenvara_core::json
