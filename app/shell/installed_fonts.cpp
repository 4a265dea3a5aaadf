/*
 * Answers whether a font family name leads to anything in fontconfig, in two steps. It first lists
 * the installed faces of the family; only when there are none does it run the configuration's
 * substitutions on the name and look at what they made of it. Where fontconfig objects cannot be
 * made, the answer is true.
 */
#include "shell/installed_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <memory>
#include <string>

namespace zenvara_app::shell {
namespace {

struct PatternDestroy {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct ObjectSetDestroy {
  void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
struct FontSetDestroy {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;

Pattern family_pattern(const std::string& name) {
  Pattern pattern(FcPatternCreate());
  if (pattern) FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  return pattern;
}

// The configuration's say over `name`: it puts another family first, or
// binds one strongly to it.
bool configuration_replaces(const std::string& name) {
  // A fresh pattern holding just the name, since the substitution edits the pattern in place.
  Pattern pattern = family_pattern(name);
  if (!pattern || !FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return false;
  FcPatternIter iter;
  if (!FcPatternFindIter(pattern.get(), &iter, FC_FAMILY)) return false;
  const int count = FcPatternIterValueCount(pattern.get(), &iter);
  for (int id = 0; id < count; ++id) {
    FcValue value;
    FcValueBinding binding;
    if (FcPatternIterGetValue(pattern.get(), &iter, id, &value, &binding) != FcResultMatch) continue;
    if (value.type != FcTypeString) continue;
    const auto* family = reinterpret_cast<const char*>(value.u.s);
    // Case is ignored, so a first value that differs from the name only in its capitals is no
    // replacement.
    if (id == 0 && g_ascii_strcasecmp(family, name.c_str()) != 0) return true;
    // A weakly bound family further down is a mere fallback and does not count.
    if (id > 0 && binding == FcValueBindingStrong) return true;
  }
  return false;
}

}  // namespace

bool font_family_installed(std::string_view requested) {
  // The copy supplies the terminating zero that fontconfig needs and a string_view does not
  // promise.
  const std::string name(requested);
  Pattern pattern = family_pattern(name);
  std::unique_ptr<FcObjectSet, ObjectSetDestroy> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!pattern || !objects) return true;  // unsure: let the engine look
  std::unique_ptr<FcFontSet, FontSetDestroy> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (fonts && fonts->nfont > 0) return true;
  return configuration_replaces(name);
}

}  // namespace zenvara_app::shell
