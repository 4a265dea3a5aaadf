#pragma once
// The fields of a record object, each defined once for both directions: the
// same entry reads the key's value into the record's member and writes the
// member back under that key, so no key can be read without being written
// or written without being read.
//
//   constexpr json::RecordRules<Crew, 2> kCrewRules{"Crew", {{
//       json::text_field<&Crew::name, 512>("name"),
//       json::optional_text_field<&Crew::image_url, 2048>("image_url"),
//   }}};

#include "zenvara_core/json/strict_reader.hpp"
#include "zenvara_core/json/writer.hpp"
#include "zenvara_core/time/instant.hpp"

namespace zenvara_core::json {

namespace detail {
template <typename T>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
  using record = Record;
};
}  // namespace detail

/// The record type of a pointer to one of its members.
template <auto Member>
using RecordOf = typename detail::MemberOf<decltype(Member)>::record;

/// Writes `record` as one object: its fields in table order.
template <typename Record, std::size_t N>
void write_record(Writer& writer, const RecordRules<Record, N>& rules, const Record& record) {
  writer.begin_object();
  for (const auto& field : rules.fields) {
    if (field.present != nullptr && !field.present(record)) continue;
    writer.key(field.key);
    field.write(writer, record);
  }
  writer.end_object();
}

/// A required string of at most `MaxBytes` bytes.
template <auto Member, std::size_t MaxBytes>
constexpr Field<RecordOf<Member>> text_field(std::string_view key) {
  using R = RecordOf<Member>;
  return {key, true, [](StrictReader& r, Value& v, R& out) { return r.text(v, out.*Member, MaxBytes); },
          [](Writer& w, const R& in) { w.string(in.*Member); }};
}

/// An optional string of at most `MaxBytes` bytes; null when it holds nothing.
template <auto Member, std::size_t MaxBytes>
constexpr Field<RecordOf<Member>> optional_text_field(std::string_view key) {
  using R = RecordOf<Member>;
  return {key, false, [](StrictReader& r, Value& v, R& out) { return r.optional_text(v, out.*Member, MaxBytes); },
          [](Writer& w, const R& in) { w.optional_string(in.*Member); }};
}

/// Makes the field of a value that `ReadValue` of the reader reads and
/// `WriteValue` of the writer writes, such as `&StrictReader::boolean` and
/// `&Writer::boolean`, from its key.
template <auto Member, auto ReadValue, auto WriteValue, bool Required>
struct ValueField {
  using R = RecordOf<Member>;
  constexpr Field<R> operator()(std::string_view key) const {
    return {key, Required, [](StrictReader& r, Value& v, R& out) { return (r.*ReadValue)(v, out.*Member); },
            [](Writer& w, const R& in) { (w.*WriteValue)(in.*Member); }};
  }
};

/// A required integer within the signed 32-bit range.
template <auto Member>
inline constexpr ValueField<Member, &StrictReader::int32, &Writer::integer, true> int32_field{};
/// An optional number; null when it holds nothing or is not finite.
template <auto Member>
inline constexpr ValueField<Member, &StrictReader::optional_number, &Writer::optional_number, false>
    optional_number_field{};
/// A required true or false.
template <auto Member>
inline constexpr ValueField<Member, &StrictReader::boolean, &Writer::boolean, true> boolean_field{};
/// A required date-time, as RFC 3339 text.
template <auto Member>
inline constexpr ValueField<Member, &StrictReader::instant, &Writer::instant, true> instant_field{};
/// An optional date-time; null when it holds nothing.
template <auto Member>
inline constexpr ValueField<Member, &StrictReader::optional_instant, &Writer::optional_instant, false>
    optional_instant_field{};

/// An optional integer within the signed 32-bit range; when it holds
/// nothing the key is left out, not written as null.
template <auto Member>
constexpr Field<RecordOf<Member>> optional_int32_field(std::string_view key) {
  using R = RecordOf<Member>;
  auto field = ValueField<Member, &StrictReader::optional_int32, &Writer::optional_integer, false>{}(key);
  field.present = [](const R& in) { return (in.*Member).has_value(); };
  return field;
}

/// A required enumeration: one of the values of `Texts` (a table of
/// `text::EnumText`), each as its text.
template <auto Member, const auto& Texts>
constexpr Field<RecordOf<Member>> enumeration_field(std::string_view key) {
  using R = RecordOf<Member>;
  return {key, true, [](StrictReader& r, Value& v, R& out) { return r.enumeration(v, Texts, out.*Member); },
          [](Writer& w, const R& in) { w.string(text::enum_text(Texts, in.*Member)); }};
}

/// A required array of at most `MaxCount` records read and written by `Rules`.
template <auto Member, const auto& Rules, std::size_t MaxCount>
constexpr Field<RecordOf<Member>> list_field(std::string_view key) {
  using R = RecordOf<Member>;
  return {key, true, [](StrictReader& r, Value& v, R& out) { return r.list(v, Rules, MaxCount, out.*Member); },
          [](Writer& w, const R& in) {
            w.array(in.*Member, [](Writer& item_writer, const auto& item) { write_record(item_writer, Rules, item); });
          }};
}

}  // namespace zenvara_core::json
