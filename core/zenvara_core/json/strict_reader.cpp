/*
 * Reads JSON values off simdjson's forward-only on-demand cursor and turns a failure into a
 * message with a line and column. read_document hands the document's one value to a callback,
 * which passes it on to the typed reading methods. Those share one pattern: remember where the
 * value starts, ask its type without consuming it, take it, and return false once a failure is
 * stored in failure_. Callers must stop at the first false, because a later failure overwrites the
 * stored one. The field named in messages comes from record_ and key_, which the record and list
 * templates keep up to date; error() finally converts the stored byte offset into a position.
 */
#include "zenvara_core/json/strict_reader.hpp"

#include <limits>
#include <utility>

#include "zenvara_core/text/ascii.hpp"
#include "zenvara_core/text/excerpt.hpp"
#include "zenvara_core/text/utf8.hpp"

namespace zenvara_core::json {
namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// Unknown keys may hold any JSON value; they are walked to the end (so that
// a syntax error inside one still rejects the document) but no deeper than this.
constexpr int kMaxSkipDepth = 256;

bool is_space(char c) { return text::kJsonSpace.find(c) != std::string_view::npos; }

// The names are worded to follow "found" in a message, and text_or_kind hands them out as `kind`.
// They view string literals, so they stay valid after the value and the reader are gone.
std::string_view describe(od::json_type type) {
  static constexpr std::pair<od::json_type, std::string_view> kNames[] = {
      {od::json_type::array, "an array"},   {od::json_type::object, "an object"},
      {od::json_type::number, "a number"},  {od::json_type::string, "a string"},
      {od::json_type::boolean, "a boolean"}, {od::json_type::null, "null"},
  };
  for (const auto& [known, name] : kNames) {
    if (known == type) return name;
  }
  return "a value";
}

std::string syntax_message(error_code code) {
  switch (code) {
    case simdjson::TAPE_ERROR:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
      return "invalid JSON: a comma, colon, bracket or brace is missing or out of place";
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE:
      return "invalid or out-of-range JSON number";
    case simdjson::STRING_ERROR:
      return "invalid escape sequence in a JSON string";
    case simdjson::UNESCAPED_CHARS:
      return "unescaped control character in a JSON string";
    case simdjson::UNCLOSED_STRING:
      return "a JSON string is not closed before the end of the text";
    case simdjson::UTF8_ERROR:
      return "the text is not valid UTF-8";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
    // A type is judged from a token's first character, so `tru` counts as a boolean until get_bool
    // refuses it with this code. That is why it is worded as a malformed value and not as a wrong
    // type.
    case simdjson::INCORRECT_TYPE:
      return "invalid JSON value (expected a string, number, object, array, true, false or null)";
    case simdjson::DEPTH_ERROR:
      return "JSON nested too deeply";
    default:
      return fmt::format("invalid JSON: {}", simdjson::error_message(code));
  }
}

// Offset of the first control character inside a string, or the size.
std::size_t first_control_in_string(std::string_view text) {
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!in_string) {
      in_string = c == '"';
    } else if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '"') {
      in_string = false;
    } else if (c < 0x20) {
      return i;
    }
  }
  return text.size();
}

}  // namespace

std::string json_quoted(std::string_view value) {
  std::string out;
  text::append_quoted(out, value);
  return out;
}

// text_ stays a view of the caller's text, and error() still reads it to count lines, so that text
// must outlive the reader.
StrictReader::StrictReader(std::string_view text) : text_(text) {
  // The text is read as the only element of an array of our own: simdjson
  // then checks it like any nested value, and the token after it tells
  // whether anything but white space follows.
  // Written straight into the padded buffer: the text is copied once.
  buffer_ = simdjson::padded_string(text.size() + 2);
  char* out = buffer_.data();
  // The bracket shifts everything by one: the text `42` becomes `[42]`, so buffer index 1 is text
  // offset 0. fail_at takes this one off again.
  out[0] = '[';
  std::copy(text.begin(), text.end(), out + 1);
  out[text.size() + 1] = ']';
}

// take_null leaves a value that is not null unconsumed, so `read` can still ask its type and take
// it. When `read` fails, `out` may hold a half-read value; it must not be used, as the whole
// document is then rejected.
template <typename T, typename Read>
bool StrictReader::or_null(Value& value, std::optional<T>& out, Read read) {
  bool null = false;
  if (!take_null(value, null)) return false;
  if (null) {
    out.reset();
    return true;
  }
  return read(*this, value, out.emplace());
}

bool StrictReader::read_document(const std::function<bool(Value& root)>& read_root) {
  od::document document;
  // Encoding and string-closing errors surface here, before there is a cursor, so stage_one_error
  // finds the position in the text itself.
  if (const auto code = parser_.iterate(buffer_).get(document)) return stage_one_error(code);
  // Must be set before the first call of syntax(), since current() goes through this pointer. It
  // points at a local, so positions can be asked for only while this function runs.
  document_ = &document;
  od::array outer;
  if (const auto code = document.get_array().get(outer)) return syntax(code);
  for (auto element : outer) {
    Value root;
    if (const auto code = std::move(element).get(root)) return syntax(code);
    // The callback must read or skip the whole value, because the check below takes the next token
    // to be whatever follows it.
    if (!read_root(root)) return false;
    // For the text `[1` the buffer is `[[1]`: our own bracket closes the caller's array and no
    // token is left, which is the error case. For `1 2` the next token is the 2, not our closing
    // bracket, so the text after the value is reported.
    const auto next = document.current_location();
    if (next.error()) {
      return fail_at_offset(text_.size(), "unexpected end of the text: the JSON value is not closed");
    }
    if (next.value_unsafe() != buffer_.data() + buffer_.size() - 1) {
      return fail_at(next.value_unsafe(), "unexpected text after the JSON value");
    }
    return true;
  }
  // Nothing inside our array: the text is empty, white space, or starts by closing something.
  const auto first = std::ranges::find_if_not(text_, is_space);
  // Otherwise the first character closes something that was never opened: `]` becomes `[]]`, where
  // our array ends at once.
  if (first == text_.end()) return fail_at_offset(text_.size(), "the text holds no JSON value");
  return fail_at_offset(static_cast<std::size_t>(first - text_.begin()), syntax_message(simdjson::TAPE_ERROR));
}

bool StrictReader::any(Value& value) { return skip(value, 0); }

bool StrictReader::text(Value& value, std::string& out, std::size_t max_bytes) {
  // Taken before the value is consumed; afterwards the cursor stands on the next token and the
  // error would point there.
  const char* start = location(value);
  od::json_type type{};
  if (!type_of(value, type)) return false;
  if (type != od::json_type::string) return mismatch(value, start, type, "expected a string");
  std::string_view content;
  if (const auto code = value.get_string().get(content)) return syntax(code, start);
  if (content.size() > max_bytes) {
    return fail_at(start, field_prefix(fmt::format("a text of {} bytes is longer than the limit of {} bytes",
                                                   content.size(), max_bytes)));
  }
  // The content is a view into the parser's own memory, so it has to be copied to outlive the
  // parser.
  out.assign(content);
  return true;
}

bool StrictReader::optional_text(Value& value, std::optional<std::string>& out, std::size_t max_bytes) {
  return or_null(value, out, [&](StrictReader& r, Value& v, auto& present) { return r.text(v, present, max_bytes); });
}

bool StrictReader::text_or_kind(Value& value, std::optional<std::string>& out, std::string_view& kind) {
  const char* start = location(value);
  od::json_type type{};
  if (!type_of(value, type)) return false;
  kind = describe(type);
  // Another type is no error here, but the value still has to be walked to its end so that the
  // cursor reaches the next token and bad syntax inside is found.
  if (type != od::json_type::string) {
    out.reset();
    return skip(value, 0);
  }
  std::string_view content;
  if (const auto code = value.get_string().get(content)) return syntax(code, start);
  out.emplace(content);
  return true;
}

bool StrictReader::int32(Value& value, std::int32_t& out) {
  const char* start = location(value);
  od::json_type type{};
  if (!type_of(value, type)) return false;
  constexpr std::string_view expected = "expected an integer within the signed 32-bit range";
  if (type != od::json_type::number) return mismatch(value, start, type, expected);
  // The raw token runs on to the next token, so the white space after the number is cut off before
  // it is quoted in the message.
  const std::string_view token = text::trim_end(value.raw_json_token(), text::kJsonSpace);
  od::number_type number_type{};
  if (value.get_number_type().get(number_type)) return syntax(simdjson::NUMBER_ERROR, start);
  std::int64_t integer = 0;
  // 2147483647 is accepted. 2147483648 fits 64 bits but fails the range check, and 1.0 is refused
  // because it is written as a floating-point number, whatever its value.
  if (number_type == od::number_type::signed_integer && !value.get_int64().get(integer) &&
      integer >= std::numeric_limits<std::int32_t>::min() && integer <= std::numeric_limits<std::int32_t>::max()) {
    out = static_cast<std::int32_t>(integer);
    return true;
  }
  // Out of range or not an integer; a malformed number is a syntax error instead.
  double any = 0;
  // Reading it as a double tells the cases apart: 1.5 succeeds and is reported as the wrong kind
  // of number, while 01 fails and is reported as bad syntax.
  if (value.get_double().get(any)) return syntax(simdjson::NUMBER_ERROR, start);
  return fail_at(start, fmt::format("{}, found {}", field_prefix(expected), token));
}

bool StrictReader::optional_int32(Value& value, std::optional<std::int32_t>& out) {
  return or_null(value, out, [](StrictReader& r, Value& v, auto& present) { return r.int32(v, present); });
}

bool StrictReader::optional_number(Value& value, std::optional<double>& out) {
  return or_null(value, out, [](StrictReader& r, Value& v, double& present) { return r.number(v, present); });
}

bool StrictReader::number(Value& value, double& out) {
  const char* start = location(value);
  od::json_type type{};
  if (!type_of(value, type)) return false;
  if (type != od::json_type::number) return mismatch(value, start, type, "expected a number or null");
  if (value.get_double().get(out)) return syntax(simdjson::NUMBER_ERROR, start);
  return true;
}

bool StrictReader::boolean(Value& value, bool& out) {
  const char* start = location(value);
  od::json_type type{};
  if (!type_of(value, type)) return false;
  if (type != od::json_type::boolean) return mismatch(value, start, type, "expected true or false");
  if (const auto code = value.get_bool().get(out)) return syntax(code, start);
  return true;
}

// The text is read by text(), so type and length errors are reported there; only a text that is
// not a date-time gets the parser's own explanation here.
bool StrictReader::instant(Value& value, time::Instant& out) {
  const char* start = location(value);
  std::string content;
  if (!text(value, content, kMaxDateTextBytes)) return false;
  const auto parsed = time::parse_rfc3339(content);
  if (!parsed) return fail_at(start, field_prefix(parsed.error()));
  out = *parsed;
  return true;
}

bool StrictReader::optional_instant(Value& value, std::optional<time::Instant>& out) {
  return or_null(value, out, [](StrictReader& r, Value& v, auto& present) { return r.instant(v, present); });
}

std::unexpected<ReadError> StrictReader::error() const {
  const std::size_t offset = failure_ ? failure_->offset : 0;
  const std::string message = failure_ ? failure_->message : std::string("invalid JSON");
  const std::size_t line_start = text_.substr(0, offset).rfind('\n') + 1;  // 0 on the first line
  const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(text_.substr(0, offset), '\n'));
  const std::size_t column = 1 + text::utf8_characters(text_.substr(line_start, offset - line_start));
  return std::unexpected(
      ReadError{fmt::format("{} at line {} column {}", message, line, column), line, column, message});
}

// Runs before document_ is set, so it must not use current(). Codes without a search of their own
// are reported at the start of the text.
bool StrictReader::stage_one_error(error_code code) {
  std::size_t offset = 0;
  if (code == simdjson::UTF8_ERROR) offset = std::min(text::find_invalid_utf8(text_), text_.size());
  if (code == simdjson::UNCLOSED_STRING) offset = text_.size();
  if (code == simdjson::UNESCAPED_CHARS) offset = first_control_in_string(text_);
  return fail_at_offset(offset, syntax_message(code));
}

// A nested record of the wrong type is reported under the field that holds it, since record_ and
// key_ change only once one of its own keys is read.
std::string StrictReader::field_prefix(std::string_view problem) const {
  if (record_.empty()) return std::string(problem);  // the document's own value
  return fmt::format("{} field {}: {}", record_, json_quoted(key_), problem);
}

// Returns false so that callers can store the failure and leave in one statement. The clamp keeps
// the offset valid for error(), which cuts the text there.
bool StrictReader::fail_at_offset(std::size_t offset, std::string message) {
  failure_ = Failure{std::min(offset, text_.size()), std::move(message)};
  return false;
}

bool StrictReader::fail_at(const char* at, std::string message) {
  // Takes off our opening bracket. For a text of 10 bytes the end of the buffer is 12, which gives
  // 11 and is then clamped to 10, the end of the text.
  const auto delta = at - buffer_.data() - 1;
  return fail_at_offset(delta < 0 ? 0 : static_cast<std::size_t>(delta), std::move(message));
}

const char* StrictReader::current() const {
  const auto at = document_->current_location();
  // The location is an error once no token is left; the end of the buffer stands in for it, which
  // fail_at maps to the end of the text.
  return at.error() ? buffer_.data() + buffer_.size() : at.value_unsafe();
}

const char* StrictReader::location(Value& value) {
  const auto at = value.current_location();
  return at.error() ? current() : at.value_unsafe();
}

// After an object has been read to its end, the brace that closed it is
// the last token before the current one.
const char* StrictReader::closing_brace() const {
  // For the document's own record the current token is our closing bracket; for a nested one it is
  // the comma or bracket after it. Stepping back over white space leaves `at` just past the brace.
  const char* at = current();
  while (at > buffer_.data() && is_space(at[-1])) --at;
  return at > buffer_.data() ? at - 1 : at;
}

bool StrictReader::syntax(error_code code) { return fail_at(current(), syntax_message(code)); }
// For callers that saved the start of the value, where the cursor may already have moved on.
bool StrictReader::syntax(error_code code, const char* at) { return fail_at(at, syntax_message(code)); }

bool StrictReader::type_of(Value& value, od::json_type& type) {
  if (const auto code = value.type().get(type)) return syntax(code, location(value));
  return true;
}

// Takes a JSON null when the value is one (after checking the literal).
bool StrictReader::take_null(Value& value, bool& null) {
  const char* start = location(value);
  od::json_type type{};
  if (!type_of(value, type)) return false;
  null = false;
  if (type != od::json_type::null) return true;
  if (const auto code = value.is_null().get(null)) return syntax(code, start);
  // A token such as `nope` is typed as null by its first letter, so it is refused here when
  // is_null answers false instead of giving an error.
  if (!null) return syntax(simdjson::N_ATOM_ERROR, start);
  return true;
}

// A value of the wrong type. A value that is not even well-formed JSON is
// reported as the syntax error it is.
bool StrictReader::mismatch(Value& value, const char* start, od::json_type found, std::string_view expected) {
  // Skipping first lets an error inside the value win: `[1,` where a string is expected is
  // reported as broken JSON, not as an array. It also moves the cursor, hence the `start` passed
  // in.
  if (!skip(value, 0)) return false;
  return fail_at(start, field_prefix(fmt::format("{}, found {}", expected, describe(found))));
}

// Walks a value of any type to its end, checking every token.
bool StrictReader::skip(Value& value, int depth) {
  const char* start = location(value);
  // The walk recurses once per level, so the limit bounds stack use. The outermost value has depth
  // 0, and a value inside 257 nested arrays is refused, even a plain number.
  if (depth > kMaxSkipDepth) return fail_at(start, syntax_message(simdjson::DEPTH_ERROR));
  od::json_type type{};
  if (!type_of(value, type)) return false;
  switch (type) {
    case od::json_type::array: {
      od::array array;
      if (const auto code = value.get_array().get(array)) return syntax(code);
      for (auto element : array) {
        Value item;
        if (const auto code = std::move(element).get(item)) return syntax(code);
        if (!skip(item, depth + 1)) return false;
      }
      return true;
    }
    case od::json_type::object: {
      od::object object;
      if (const auto code = value.get_object().get(object)) return syntax(code);
      for (auto entry : object) {
        od::field field;
        if (const auto code = std::move(entry).get(field)) return syntax(code);
        std::string_view key;
        // The key's text is not used; unescaping it checks its escape sequences.
        if (const auto code = field.unescaped_key().get(key)) return syntax(code);
        Value item = field.value();
        if (!skip(item, depth + 1)) return false;
      }
      return true;
    }
    case od::json_type::number: {
      double number = 0;
      // Read as a double whatever its form, so an integer too large for 64 bits passes under an
      // unknown key, while 1e400 is refused as out of range.
      if (value.get_double().get(number)) return syntax(simdjson::NUMBER_ERROR, start);
      return true;
    }
    case od::json_type::string: {
      std::string_view content;
      if (const auto code = value.get_string().get(content)) return syntax(code, start);
      return true;
    }
    case od::json_type::boolean: {
      bool flag = false;
      if (const auto code = value.get_bool().get(flag)) return syntax(code, start);
      return true;
    }
    case od::json_type::null: {
      bool null = false;
      return take_null(value, null);
    }
  }
  return true;
}

bool StrictReader::key_of(od::field& field, std::string_view& key, const char*& at) {
  // The raw key begins after its opening quote, so one step back lands on the quote, where a
  // repeated key is reported.
  at = field.key().raw() - 1;
  if (const auto code = field.unescaped_key().get(key)) return syntax(code, at);
  return true;
}

bool StrictReader::start_record(Value& value, std::string_view name, od::object& object) {
  return start_object(value, fmt::format("expected a {} object", name), object);
}

bool StrictReader::start_object(Value& value, std::string_view expected, od::object& object) {
  const char* start = location(value);
  od::json_type type{};
  if (!type_of(value, type)) return false;
  if (type != od::json_type::object) return mismatch(value, start, type, expected);
  if (const auto code = value.get_object().get(object)) return syntax(code);
  return true;
}

// Only opens the array; list() walks the elements and enforces the maximum count.
bool StrictReader::start_list(Value& value, std::string_view name, od::array& array) {
  const char* start = location(value);
  od::json_type type{};
  if (!type_of(value, type)) return false;
  if (type != od::json_type::array) {
    return mismatch(value, start, type, fmt::format("expected an array of {} objects", name));
  }
  if (const auto code = value.get_array().get(array)) return syntax(code);
  return true;
}

}  // namespace zenvara_core::json
