#include "zenvara_core/models/mission_json.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <optional>

namespace zenvara_core::models {
namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;

// Date-times and enumeration texts are short; a longer text is refused
// before it is copied or quoted.
constexpr std::size_t kMaxDateTextBytes = 64;
constexpr std::size_t kMaxEnumTextBytes = 64;

// Unknown keys may hold any JSON value; they are walked to the end (so that
// a syntax error inside one still rejects the document) but no deeper than this.
constexpr int kMaxSkipDepth = 256;

std::string json_quoted(std::string_view value) {
  std::string out;
  json::append_quoted(out, value);
  return out;
}

std::string_view trimmed(std::string_view token) {
  while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                            token.back() == '\r')) {
    token.remove_suffix(1);
  }
  return token;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view describe(od::json_type type) {
  switch (type) {
    case od::json_type::array:
      return "an array";
    case od::json_type::object:
      return "an object";
    case od::json_type::number:
      return "a number";
    case od::json_type::string:
      return "a string";
    case od::json_type::boolean:
      return "a boolean";
    case od::json_type::null:
      return "null";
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
    case simdjson::INCORRECT_TYPE:
      return "invalid JSON value (expected a string, number, object, array, true, false or null)";
    case simdjson::DEPTH_ERROR:
      return "JSON nested too deeply";
    default:
      return fmt::format("invalid JSON: {}", simdjson::error_message(code));
  }
}

// Offset of the first byte that breaks UTF-8 (overlong forms, surrogates and
// values above U+10FFFF included), or the size when there is none.
std::size_t first_invalid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= size) return i;
      const unsigned char c = bytes[i + k];
      if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return i;
    }
    i += length;
  }
  return size;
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

class Reader;

// How one key of a record object is read; the table order is the order of
// keys on output and the order in which a missing field is reported.
template <typename Record>
struct FieldRule {
  std::string_view key;
  bool required;
  bool (*read)(Reader& reader, od::value& value, Record& record);
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {
    // The text is read as the only element of an array of our own: simdjson
    // then checks it like any nested value, and the token after it tells
    // whether anything but white space follows.
    // Written straight into the padded buffer: the text is copied once.
    buffer_ = simdjson::padded_string(text.size() + 2);
    char* out = buffer_.data();
    out[0] = '[';
    std::copy(text.begin(), text.end(), out + 1);
    out[text.size() + 1] = ']';
  }

  /// Reads the whole text with `read_root` applied to its one value.
  template <typename T, typename ReadRoot>
  std::expected<T, CatalogueError> read(ReadRoot read_root) {
    od::document document;
    if (const auto code = parser_.iterate(buffer_).get(document)) return stage_one_error(code);
    document_ = &document;
    od::array outer;
    if (const auto code = document.get_array().get(outer)) {
      syntax(code);
      return error();
    }
    for (auto element : outer) {
      od::value root;
      if (const auto code = std::move(element).get(root)) {
        syntax(code);
        return error();
      }
      T result{};
      if (!read_root(*this, root, result)) return error();
      const auto next = document.current_location();
      if (next.error()) {
        fail_at_offset(text_.size(), "unexpected end of the text: the JSON value is not closed");
        return error();
      }
      if (next.value_unsafe() != buffer_.data() + buffer_.size() - 1) {
        fail_at(next.value_unsafe(), "unexpected text after the JSON value");
        return error();
      }
      return result;
    }
    // Nothing inside our array: the text is empty, white space, or starts by closing something.
    const auto first = std::ranges::find_if_not(text_, is_space);
    if (first == text_.end()) {
      fail_at_offset(text_.size(), "the text holds no JSON value");
    } else {
      fail_at_offset(static_cast<std::size_t>(first - text_.begin()),
                     syntax_message(simdjson::TAPE_ERROR));
    }
    return error();
  }

  template <typename Record, std::size_t N>
  bool record(od::value& value, std::string_view name,
              const std::array<FieldRule<Record>, N>& rules, Record& out) {
    static_assert(N <= 32);
    const char* start = location(value);
    od::json_type type{};
    if (!type_of(value, type)) return false;
    if (type != od::json_type::object) {
      return mismatch(value, start, type, fmt::format("expected a {} object", name));
    }
    od::object object;
    if (const auto code = value.get_object().get(object)) return syntax(code);
    std::bitset<32> seen;
    for (auto entry : object) {
      od::field field;
      if (const auto code = std::move(entry).get(field)) return syntax(code);
      const char* key_at = field.key().raw() - 1;
      std::string_view key;
      if (const auto code = field.unescaped_key().get(key)) return syntax(code, key_at);
      const auto rule = std::ranges::find(rules, key, &FieldRule<Record>::key);
      od::value field_value = field.value();
      if (rule == rules.end()) {
        if (!skip(field_value, 0)) return false;
        continue;
      }
      const auto index = static_cast<std::size_t>(rule - rules.begin());
      if (seen[index]) {
        return fail_at(key_at, fmt::format("{} field {} appears twice", name, json_quoted(key)));
      }
      seen[index] = true;
      record_ = name;
      key_ = rule->key;
      if (!rule->read(*this, field_value, out)) return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (rules[i].required && !seen[i]) {
        return fail_at(closing_brace(),
                       fmt::format("{} field {} is missing", name, json_quoted(rules[i].key)));
      }
    }
    return true;
  }

  template <typename Record, std::size_t N>
  bool list(od::value& value, std::string_view name, const std::array<FieldRule<Record>, N>& rules,
            std::size_t max_count, std::vector<Record>& out) {
    const char* start = location(value);
    od::json_type type{};
    if (!type_of(value, type)) return false;
    if (type != od::json_type::array) {
      return mismatch(value, start, type, fmt::format("expected an array of {} objects", name));
    }
    od::array array;
    if (const auto code = value.get_array().get(array)) return syntax(code);
    // Reading an element moves the message context into it; each element's
    // own type error belongs to the field that holds the list.
    const auto outer_record = record_;
    const auto outer_key = key_;
    for (auto element : array) {
      od::value item;
      if (const auto code = std::move(element).get(item)) return syntax(code);
      record_ = outer_record;
      key_ = outer_key;
      if (out.size() == max_count) {
        return fail_at(location(item), field_prefix(fmt::format("more than {} {} objects", max_count, name)));
      }
      Record record_value{};
      if (!record(item, name, rules, record_value)) return false;
      out.push_back(std::move(record_value));
    }
    return true;
  }

  bool text(od::value& value, std::string& out, std::size_t max_bytes) {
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
    out.assign(content);
    return true;
  }

  bool optional_text(od::value& value, std::optional<std::string>& out, std::size_t max_bytes) {
    bool null = false;
    if (!take_null(value, null)) return false;
    if (null) {
      out.reset();
      return true;
    }
    return text(value, out.emplace(), max_bytes);
  }

  bool int32(od::value& value, std::int32_t& out) {
    const char* start = location(value);
    od::json_type type{};
    if (!type_of(value, type)) return false;
    constexpr std::string_view expected = "expected an integer within the signed 32-bit range";
    if (type != od::json_type::number) return mismatch(value, start, type, expected);
    const std::string_view token = trimmed(value.raw_json_token());
    od::number_type number_type{};
    if (value.get_number_type().get(number_type)) return syntax(simdjson::NUMBER_ERROR, start);
    std::int64_t integer = 0;
    if (number_type == od::number_type::signed_integer && !value.get_int64().get(integer) &&
        integer >= std::numeric_limits<std::int32_t>::min() &&
        integer <= std::numeric_limits<std::int32_t>::max()) {
      out = static_cast<std::int32_t>(integer);
      return true;
    }
    // Out of range or not an integer; a malformed number is a syntax error instead.
    double any = 0;
    if (value.get_double().get(any)) return syntax(simdjson::NUMBER_ERROR, start);
    return fail_at(start, fmt::format("{}, found {}", field_prefix(expected), token));
  }

  bool optional_int32(od::value& value, std::optional<std::int32_t>& out) {
    bool null = false;
    if (!take_null(value, null)) return false;
    if (null) {
      out.reset();
      return true;
    }
    return int32(value, out.emplace());
  }

  bool optional_number(od::value& value, std::optional<double>& out) {
    bool null = false;
    if (!take_null(value, null)) return false;
    if (null) {
      out.reset();
      return true;
    }
    const char* start = location(value);
    od::json_type type{};
    if (!type_of(value, type)) return false;
    if (type != od::json_type::number)
      return mismatch(value, start, type, "expected a number or null");
    double number = 0;
    if (value.get_double().get(number)) return syntax(simdjson::NUMBER_ERROR, start);
    out = number;
    return true;
  }

  bool boolean(od::value& value, bool& out) {
    const char* start = location(value);
    od::json_type type{};
    if (!type_of(value, type)) return false;
    if (type != od::json_type::boolean)
      return mismatch(value, start, type, "expected true or false");
    if (const auto code = value.get_bool().get(out)) return syntax(code, start);
    return true;
  }

  bool instant(od::value& value, time::Instant& out) {
    const char* start = location(value);
    std::string content;
    if (!text(value, content, kMaxDateTextBytes)) return false;
    const auto parsed = time::parse_rfc3339(content);
    if (!parsed) return fail_at(start, field_prefix(parsed.error()));
    out = *parsed;
    return true;
  }

  bool optional_instant(od::value& value, std::optional<time::Instant>& out) {
    bool null = false;
    if (!take_null(value, null)) return false;
    if (null) {
      out.reset();
      return true;
    }
    return instant(value, out.emplace());
  }

  template <typename E, std::size_t N>
  bool enumeration(od::value& value, const std::array<E, N>& values, E& out) {
    const char* start = location(value);
    std::string content;
    if (!text(value, content, kMaxEnumTextBytes)) return false;
    const auto found =
        std::ranges::find(values, std::string_view(content), [](E e) { return json_text(e); });
    if (found == values.end()) {
      std::string allowed;
      for (const E e : values) {
        if (!allowed.empty()) allowed += ", ";
        allowed += json_quoted(json_text(e));
      }
      return fail_at(start, field_prefix(fmt::format("unknown value {}, expected one of {}",
                                                     json::quoted_excerpt(content), allowed)));
    }
    out = *found;
    return true;
  }

 private:
  std::unexpected<CatalogueError> error() const {
    const std::size_t offset = failure_ ? failure_->offset : 0;
    const std::string message = failure_ ? failure_->message : std::string("invalid JSON");
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    // Columns count characters: every byte but UTF-8 continuation bytes.
    std::size_t column = 1;
    for (std::size_t i = line_start; i < offset; ++i) {
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
    }
    return std::unexpected(CatalogueError{
        fmt::format("{} at line {} column {}", message, line, column), line, column});
  }

  std::unexpected<CatalogueError> stage_one_error(error_code code) {
    std::size_t offset = 0;
    if (code == simdjson::UTF8_ERROR) offset = first_invalid_utf8(text_);
    if (code == simdjson::UNCLOSED_STRING) offset = text_.size();
    if (code == simdjson::UNESCAPED_CHARS) offset = first_control_in_string(text_);
    fail_at_offset(offset, syntax_message(code));
    return error();
  }

  std::string field_prefix(std::string_view problem) const {
    if (record_.empty()) return std::string(problem);  // the document's own value
    return fmt::format("{} field {}: {}", record_, json_quoted(key_), problem);
  }

  bool fail_at_offset(std::size_t offset, std::string message) {
    failure_ = Failure{std::min(offset, text_.size()), std::move(message)};
    return false;
  }

  bool fail_at(const char* at, std::string message) {
    const auto delta = at - buffer_.data() - 1;
    return fail_at_offset(delta < 0 ? 0 : static_cast<std::size_t>(delta), std::move(message));
  }

  // Where the document's reading stands: the current token, or the end.
  const char* current() const {
    const auto at = document_->current_location();
    return at.error() ? buffer_.data() + buffer_.size() : at.value_unsafe();
  }

  const char* location(od::value& value) {
    const auto at = value.current_location();
    return at.error() ? current() : at.value_unsafe();
  }

  // After an object has been read to its end, the brace that closed it is
  // the last token before the current one.
  const char* closing_brace() const {
    const char* at = current();
    while (at > buffer_.data() && is_space(at[-1])) --at;
    return at > buffer_.data() ? at - 1 : at;
  }

  bool syntax(error_code code) { return fail_at(current(), syntax_message(code)); }
  bool syntax(error_code code, const char* at) { return fail_at(at, syntax_message(code)); }

  bool type_of(od::value& value, od::json_type& type) {
    if (const auto code = value.type().get(type)) return syntax(code, location(value));
    return true;
  }

  // Takes a JSON null when the value is one (after checking the literal).
  bool take_null(od::value& value, bool& null) {
    const char* start = location(value);
    od::json_type type{};
    if (!type_of(value, type)) return false;
    null = false;
    if (type != od::json_type::null) return true;
    if (const auto code = value.is_null().get(null)) return syntax(code, start);
    if (!null) return syntax(simdjson::N_ATOM_ERROR, start);
    return true;
  }

  // A value of the wrong type. A value that is not even well-formed JSON is
  // reported as the syntax error it is.
  bool mismatch(od::value& value, const char* start, od::json_type found,
                std::string_view expected) {
    if (!skip(value, 0)) return false;
    return fail_at(start, field_prefix(fmt::format("{}, found {}", expected, describe(found))));
  }

  // Walks a value of any type to its end, checking every token.
  bool skip(od::value& value, int depth) {
    const char* start = location(value);
    if (depth > kMaxSkipDepth) return fail_at(start, syntax_message(simdjson::DEPTH_ERROR));
    od::json_type type{};
    if (!type_of(value, type)) return false;
    switch (type) {
      case od::json_type::array: {
        od::array array;
        if (const auto code = value.get_array().get(array)) return syntax(code);
        for (auto element : array) {
          od::value item;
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
          if (const auto code = field.unescaped_key().get(key)) return syntax(code);
          od::value item = field.value();
          if (!skip(item, depth + 1)) return false;
        }
        return true;
      }
      case od::json_type::number: {
        double number = 0;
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
        if (!take_null(value, null)) return false;
        return true;
      }
    }
    return true;
  }

  struct Failure {
    std::size_t offset;
    std::string message;
  };

  std::string_view text_;
  simdjson::padded_string buffer_;
  od::parser parser_;
  od::document* document_ = nullptr;
  // The field being read, for messages.
  std::string_view record_;
  std::string_view key_;
  std::optional<Failure> failure_;
};

const std::array<FieldRule<CrewMember>, 6> kCrewRules = {{
    {"name", true, [](Reader& r, od::value& v, CrewMember& c) { return r.text(v, c.name, kMaxNameBytes); }},
    {"role", true, [](Reader& r, od::value& v, CrewMember& c) { return r.text(v, c.role, kMaxNameBytes); }},
    {"agency", true, [](Reader& r, od::value& v, CrewMember& c) { return r.text(v, c.agency, kMaxNameBytes); }},
    {"nationality", true,
     [](Reader& r, od::value& v, CrewMember& c) { return r.text(v, c.nationality, kMaxNameBytes); }},
    {"bio", true, [](Reader& r, od::value& v, CrewMember& c) { return r.text(v, c.bio, kMaxTextBytes); }},
    {"image_url", false,
     [](Reader& r, od::value& v, CrewMember& c) { return r.optional_text(v, c.image_url, kMaxUrlBytes); }},
}};

const std::array<FieldRule<Milestone>, 7> kMilestoneRules = {{
    {"name", true, [](Reader& r, od::value& v, Milestone& m) { return r.text(v, m.name, kMaxNameBytes); }},
    {"description", true,
     [](Reader& r, od::value& v, Milestone& m) { return r.text(v, m.description, kMaxTextBytes); }},
    {"met_seconds", false,
     [](Reader& r, od::value& v, Milestone& m) { return r.optional_number(v, m.met_seconds); }},
    {"date", false,
     [](Reader& r, od::value& v, Milestone& m) { return r.optional_instant(v, m.date); }},
    {"status", true,
     [](Reader& r, od::value& v, Milestone& m) {
       return r.enumeration(v, kMilestoneStatuses, m.status);
     }},
    {"notify", true, [](Reader& r, od::value& v, Milestone& m) { return r.boolean(v, m.notify); }},
    {"horizons_approach_naif", false,
     [](Reader& r, od::value& v, Milestone& m) {
       return r.optional_int32(v, m.horizons_approach_naif);
     }},
}};

const std::array<FieldRule<Mission>, 19> kMissionRules = {{
    {"id", true, [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.id, kMaxIdBytes); }},
    {"name", true, [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.name, kMaxNameBytes); }},
    {"agency", true, [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.agency, kMaxNameBytes); }},
    {"spacecraft", true,
     [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.spacecraft, kMaxNameBytes); }},
    {"naif_id", true, [](Reader& r, od::value& v, Mission& m) { return r.int32(v, m.naif_id); }},
    {"dsn_target_name", true,
     [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.dsn_target_name, kMaxNameBytes); }},
    {"status", true,
     [](Reader& r, od::value& v, Mission& m) {
       return r.enumeration(v, kMissionStatuses, m.status);
     }},
    {"mission_type", true,
     [](Reader& r, od::value& v, Mission& m) {
       return r.enumeration(v, kMissionTypes, m.mission_type);
     }},
    {"launch_date", true,
     [](Reader& r, od::value& v, Mission& m) { return r.instant(v, m.launch_date); }},
    {"launch_vehicle", true,
     [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.launch_vehicle, kMaxNameBytes); }},
    {"launch_site", true,
     [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.launch_site, kMaxNameBytes); }},
    {"destination", true,
     [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.destination, kMaxNameBytes); }},
    {"end_date", false,
     [](Reader& r, od::value& v, Mission& m) { return r.optional_instant(v, m.end_date); }},
    {"description", true,
     [](Reader& r, od::value& v, Mission& m) { return r.text(v, m.description, kMaxTextBytes); }},
    {"image_url", false,
     [](Reader& r, od::value& v, Mission& m) { return r.optional_text(v, m.image_url, kMaxUrlBytes); }},
    {"info_url", false,
     [](Reader& r, od::value& v, Mission& m) { return r.optional_text(v, m.info_url, kMaxUrlBytes); }},
    {"reference_frame", true,
     [](Reader& r, od::value& v, Mission& m) {
       return r.enumeration(v, kReferenceFrames, m.reference_frame);
     }},
    {"crew", true,
     [](Reader& r, od::value& v, Mission& m) {
       return r.list(v, "CrewMember", kCrewRules, kMaxCrewPerMission, m.crew);
     }},
    {"milestones", true,
     [](Reader& r, od::value& v, Mission& m) {
       return r.list(v, "Milestone", kMilestoneRules, kMaxMilestonesPerMission, m.milestones);
     }},
}};

template <typename Record, std::size_t N>
std::expected<Record, CatalogueError> read_one(std::string_view json, std::string_view name,
                                               const std::array<FieldRule<Record>, N>& rules) {
  Reader reader(json);
  return reader.read<Record>(
      [&](Reader& r, od::value& root, Record& out) { return r.record(root, name, rules, out); });
}

void write_instant(json::Writer& writer, const std::optional<time::Instant>& instant) {
  if (instant) {
    writer.string(time::format_rfc3339(*instant));
  } else {
    writer.null();
  }
}

}  // namespace

std::expected<std::vector<Mission>, CatalogueError> read_catalogue(std::string_view json) {
  Reader reader(json);
  return reader.read<std::vector<Mission>>(
      [](Reader& r, od::value& root, std::vector<Mission>& out) {
        return r.list(root, "Mission", kMissionRules, kMaxMissions, out);
      });
}

std::expected<Mission, CatalogueError> read_mission(std::string_view json) {
  return read_one(json, "Mission", kMissionRules);
}

std::expected<Milestone, CatalogueError> read_milestone(std::string_view json) {
  return read_one(json, "Milestone", kMilestoneRules);
}

std::expected<CrewMember, CatalogueError> read_crew_member(std::string_view json) {
  return read_one(json, "CrewMember", kCrewRules);
}

void write_crew_member(json::Writer& writer, const CrewMember& member) {
  writer.begin_object();
  writer.key("name").string(member.name);
  writer.key("role").string(member.role);
  writer.key("agency").string(member.agency);
  writer.key("nationality").string(member.nationality);
  writer.key("bio").string(member.bio);
  writer.key("image_url").optional_string(member.image_url);
  writer.end_object();
}

void write_milestone(json::Writer& writer, const Milestone& milestone) {
  writer.begin_object();
  writer.key("name").string(milestone.name);
  writer.key("description").string(milestone.description);
  writer.key("met_seconds").optional_number(milestone.met_seconds);
  writer.key("date");
  write_instant(writer, milestone.date);
  writer.key("status").string(json_text(milestone.status));
  writer.key("notify").boolean(milestone.notify);
  if (milestone.horizons_approach_naif) {
    writer.key("horizons_approach_naif").integer(*milestone.horizons_approach_naif);
  }
  writer.end_object();
}

void write_mission(json::Writer& writer, const Mission& mission) {
  writer.begin_object();
  writer.key("id").string(mission.id);
  writer.key("name").string(mission.name);
  writer.key("agency").string(mission.agency);
  writer.key("spacecraft").string(mission.spacecraft);
  writer.key("naif_id").integer(mission.naif_id);
  writer.key("dsn_target_name").string(mission.dsn_target_name);
  writer.key("status").string(json_text(mission.status));
  writer.key("mission_type").string(json_text(mission.mission_type));
  writer.key("launch_date").string(time::format_rfc3339(mission.launch_date));
  writer.key("launch_vehicle").string(mission.launch_vehicle);
  writer.key("launch_site").string(mission.launch_site);
  writer.key("destination").string(mission.destination);
  writer.key("end_date");
  write_instant(writer, mission.end_date);
  writer.key("description").string(mission.description);
  writer.key("image_url").optional_string(mission.image_url);
  writer.key("info_url").optional_string(mission.info_url);
  writer.key("reference_frame").string(json_text(mission.reference_frame));
  writer.key("crew").begin_array();
  for (const auto& member : mission.crew) write_crew_member(writer, member);
  writer.end_array();
  writer.key("milestones").begin_array();
  for (const auto& milestone : mission.milestones) write_milestone(writer, milestone);
  writer.end_array();
  writer.end_object();
}

std::string write_catalogue(std::span<const Mission> missions, int indent) {
  json::Writer writer(indent);
  writer.begin_array();
  for (const auto& mission : missions) write_mission(writer, mission);
  writer.end_array();
  return writer.take();
}

}  // namespace zenvara_core::models
