/*
 * Appends JSON to one string while a stack of open arrays and objects decides where commas, line
 * breaks and indents go. Keys and values pass through before_value first, which also checks their
 * place. A misplaced call does not stop the writing: it leaves a mark, and take_text turns that
 * into an exception at the end.
 */
#include "zenvara_core/json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "zenvara_core/text/excerpt.hpp"

namespace zenvara_core::json {

std::string format_number(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

void Writer::newline() {
  if (indent_ == 0) return;
  out_.push_back('\n');
  out_.append(stack_.size() * static_cast<std::size_t>(indent_), ' ');
}

// Puts the separator before a key or value. In {"a":1,"b":2} the key "a" finds an empty frame and
// gets no comma, 1 follows its key and gets nothing, and "b" finds the frame filled and gets the
// comma.
void Writer::before_value(bool is_key) {
  if (after_key_) {
    after_key_ = false;
    if (is_key) malformed_ = true;
    return;
  }
  if (stack_.empty()) {
    // No separator is written between root values; the count alone lets take_text refuse a second
    // one.
    ++root_values_;
    if (is_key) malformed_ = true;
    return;
  }
  Frame& frame = stack_.back();
  if (frame.is_object != is_key) malformed_ = true;
  if (!frame.empty) out_.push_back(',');
  frame.empty = false;
  newline();
}

Writer& Writer::open(char bracket, bool is_object) {
  before_value();
  out_.push_back(bracket);
  stack_.push_back(Frame{is_object});
  return *this;
}

Writer& Writer::close(char bracket) {
  if (after_key_ || stack_.back().is_object != (bracket == '}')) malformed_ = true;
  after_key_ = false;
  const bool empty = stack_.back().empty;
  // Popped before the line break, so the bracket is indented one level less than the items. An
  // empty pair stays together as {} or [].
  stack_.pop_back();
  if (!empty) newline();
  out_.push_back(bracket);
  return *this;
}

Writer& Writer::begin_object() { return open('{', true); }
Writer& Writer::end_object() { return close('}'); }
Writer& Writer::begin_array() { return open('[', false); }
Writer& Writer::end_array() { return close(']'); }

Writer& Writer::key(std::string_view name) {
  before_value(true);
  text::append_quoted(out_, name);
  out_ += indent_ == 0 ? ":" : ": ";
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view value) {
  before_value();
  text::append_quoted(out_, value);
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

template <typename T>
Writer& Writer::append_number(T value) {
  // T stays float for number_f32, so the digits are the shortest for 32 bits. The buffer's 32
  // characters hold any 64-bit integer and the longest shortest-form double, 24 characters.
  before_value();
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out_.append(buffer.data(), result.ptr);
  return *this;
}

Writer& Writer::number(double value) { return std::isfinite(value) ? append_number(value) : null(); }
Writer& Writer::number_f32(float value) { return std::isfinite(value) ? append_number(value) : null(); }
Writer& Writer::integer(std::int64_t value) { return append_number(value); }
Writer& Writer::unsigned_integer(std::uint64_t value) { return append_number(value); }
Writer& Writer::instant(time::Instant value) { return string(time::format_rfc3339(value)); }

Writer& Writer::raw(const Text& json) {
  before_value();
  out_ += json.str();
  return *this;
}

Text Writer::take_text() {
  if (root_values_ != 1 || !stack_.empty() || after_key_ || malformed_) {
    throw std::logic_error("the JSON writer holds no single complete value");
  }
  // The private constructor, open to Writer as a friend, takes the string over without parsing it
  // again.
  return Text(take());
}

}  // namespace zenvara_core::json
