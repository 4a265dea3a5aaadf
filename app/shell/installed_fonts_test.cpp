/*
 * Tests the lookup against the fonts of the machine it runs on, asking for a family that
 * fontconfig itself has just matched and for an invented one.
 */
#include "shell/installed_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

namespace zenvara_app::shell {
namespace {

// The family fontconfig gives for "monospace" on this machine: one it has.
std::string a_family_this_machine_has() {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
  // Both substitutions have to come before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string family;
  FcChar8* name = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
    family = reinterpret_cast<const char*>(name);
  // `name` points into the match, so the family is copied out before this.
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

TEST(InstalledFonts, AFamilyIsThereWhenTheMachineHasAFaceOfIt) {
  const auto family = a_family_this_machine_has();
  ASSERT_FALSE(family.empty()) << "no font at all on this machine";
  EXPECT_TRUE(font_family_installed(family)) << family;
  // Holds only while the font configuration does not replace the invented name.
  EXPECT_FALSE(font_family_installed("No Such Family Anywhere"));
}

}  // namespace
}  // namespace zenvara_app::shell
