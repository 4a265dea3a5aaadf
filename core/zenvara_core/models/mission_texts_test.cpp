// The catalogue's enumeration texts, as the host's tables hold them and as
// the page's types declare them (frontend/src/records.ts).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "test_support/page_types.hpp"
#include "zenvara_core/models/mission.hpp"

namespace zenvara_core::models {
namespace {

// Sorting makes the later comparison independent of table order. Duplicates stay in, so a text
// listed twice on one side only still shows up as a difference.
template <typename E, std::size_t N>
std::vector<std::string> sorted_texts(const std::array<text::EnumText<E>, N>& table) {
  std::vector<std::string> texts;
  for (const auto& entry : table) texts.emplace_back(entry.text);
  std::ranges::sort(texts);
  return texts;
}

// Sorted the same way as the host's texts, so the order in which the page's type lists them does
// not matter.
std::vector<std::string> sorted_page_texts(std::string_view type_name) {
  auto texts = test_support::page_union_texts("records.ts", type_name);
  std::ranges::sort(texts);
  return texts;
}

TEST(MissionTexts, ThePageDeclaresTheSameTextsAsTheHost) {
  EXPECT_EQ(sorted_page_texts("MissionType"), sorted_texts(kMissionTypeTexts));
  EXPECT_EQ(sorted_page_texts("MissionStatus"), sorted_texts(kMissionStatusTexts));
  EXPECT_EQ(sorted_page_texts("ReferenceFrame"), sorted_texts(kReferenceFrameTexts));
  EXPECT_EQ(sorted_page_texts("MilestoneStatus"), sorted_texts(kMilestoneStatusTexts));
}

// Two values sharing one text would fail in the loop, since a lookup by that text can give back
// only one of them.
TEST(MissionTexts, EachValueAndItsTextLookEachOtherUp) {
  for (const auto& [value, name] : kMissionTypeTexts) {
    EXPECT_EQ(text::enum_text(kMissionTypeTexts, value), name);
    EXPECT_EQ(text::enum_value(kMissionTypeTexts, name), value);
  }
  EXPECT_EQ(text::enum_value(kMilestoneStatusTexts, "in_progress"), MilestoneStatus::in_progress);
  // Exactly as written: no other case, no white space, no prefix.
  for (const std::string_view other : {"", "Active", "active ", "activ", "in-progress"}) {
    // Streaming `other` names the rejected text in the failure message, which would otherwise not
    // tell which round failed.
    EXPECT_EQ(text::enum_value(kMissionStatusTexts, other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace zenvara_core::models
