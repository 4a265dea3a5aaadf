#pragma once
// An enumeration's texts, written once: a constexpr table of {value, text}
// pairs, from which both directions are looked up. A value's text and the
// value of a text then cannot disagree, and the table is the list of every
// value, for messages such as "expected one of ...".
//
//   inline constexpr std::array<text::EnumText<Frame>, 2> kFrameTexts{{
//       {Frame::sun_centered, "sun_centered"},
//       {Frame::earth_centered, "earth_centered"},
//   }};
//   static_assert(text::in_declaration_order(kFrameTexts));

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace zenvara_core::text {

template <typename E>
struct EnumText {
  E value;
  std::string_view text;
};

/// The text of `value`; empty when the table does not hold it.
template <typename E, std::size_t N>
constexpr std::string_view enum_text(const std::array<EnumText<E>, N>& table, E value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.text;
  }
  return {};
}

/// The value whose text is exactly `text`, or nothing.
template <typename E, std::size_t N>
constexpr std::optional<E> enum_value(const std::array<EnumText<E>, N>& table, std::string_view text) {
  for (const auto& entry : table) {
    if (entry.text == text) return entry.value;
  }
  return std::nullopt;
}

/// True when the table holds the values 0, 1, ... N-1 in that order, each
/// with a text of its own: for an enumeration numbered from 0, every value
/// up to the last one listed, once each.
template <typename E, std::size_t N>
constexpr bool in_declaration_order(const std::array<EnumText<E>, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(table[i].value)) != i) return false;
    if (table[i].text.empty()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (table[j].text == table[i].text) return false;
    }
  }
  return true;
}

}  // namespace zenvara_core::text
