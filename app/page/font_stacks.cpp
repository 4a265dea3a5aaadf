/*
 * Reads the font stacks out of a stylesheet's text and builds a rule that declares them again
 * without the families a machine lacks. The stylesheet is scanned by hand, and each family keeps
 * its written spelling. Narrowing derives a lookup name from that spelling, asks the caller's
 * check about it, and writes the original spelling back out, so quotes survive. The resulting rule
 * can then be placed in a document's head. The functions share no state.
 */
#include "page/font_stacks.hpp"

#include <algorithm>
#include <array>

#include "zenvara_core/text/ascii.hpp"

namespace zenvara_app::page {
namespace {

constexpr std::string_view kPrefix = "--font-";

// The generic families of CSS Fonts 4: the engine maps them to the
// machine's configured faces without a search by name.
constexpr std::array<std::string_view, 13> kGenericFamilies{
    "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
    "ui-sans-serif", "ui-monospace", "ui-rounded", "math",    "emoji",   "fangsong"};

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The first of `stops` at or after `from` that stands outside quotes; npos
// when the text ends first.
std::size_t unquoted_find(std::string_view text, std::size_t from, std::string_view stops) {
  // Holds the quote character that is open, or 0 outside quotes, so an apostrophe within a
  // double-quoted name does not close it.
  char quote = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      // Steps over the escaped character, so the inner quote of 'D\'E' does not end the string.
      if (c == '\\') ++i;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (stops.find(c) != std::string_view::npos) {
      return i;
    }
  }
  return std::string_view::npos;
}

std::vector<std::string> split_families(std::string_view value) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start <= value.size();) {
    // Without a further comma, npos is clamped to the size: the last family is taken, start
    // becomes size + 1 and the loop ends. Hence the loop's <= is safe for substr.
    const auto comma = std::min(unquoted_find(value, start, ","), value.size());
    const auto family = trimmed(value.substr(start, comma - start));
    if (!family.empty()) out.emplace_back(family);
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::vector<FontStack> font_stacks(std::string_view css) {
  std::vector<FontStack> out;
  for (std::size_t at = css.find(kPrefix); at != std::string_view::npos; at = css.find(kPrefix, at + 1)) {
    // A declaration's name follows "{", ";" or white space; var(--font-…) is a use.
    if (at > 0 && css[at - 1] != '{' && css[at - 1] != ';' && !space(css[at - 1])) continue;
    std::size_t name_end = at + kPrefix.size();
    while (name_end < css.size() && name_char(css[name_end])) ++name_end;
    std::size_t colon = name_end;
    while (colon < css.size() && space(css[colon])) ++colon;
    // A name without a colon is no declaration, and the bare prefix names no stack.
    if (colon >= css.size() || css[colon] != ':' || name_end == at + kPrefix.size()) continue;
    // The value ends at its ";" or at the block's "}".
    const auto end = unquoted_find(css, colon + 1, ";}");
    // A value that never ends is dropped and ends the scan; the stacks read so far are kept.
    if (end == std::string_view::npos) break;
    std::string property(css.substr(at, name_end - at));
    auto families = split_families(css.substr(colon + 1, end - colon - 1));
    // A repeated property is ignored, but one whose value held no family was never recorded, so a
    // later declaration of it still counts.
    const bool seen = std::ranges::any_of(out, [&](const FontStack& stack) { return stack.property == property; });
    if (!seen && !families.empty()) out.push_back({std::move(property), std::move(families)});
    // The search resumes behind the value, so nothing inside it is taken for a declaration.
    at = end;
  }
  return out;
}

std::string family_name(std::string_view family) {
  family = trimmed(family);
  // Quoted names return before the keyword checks: "monospace" in quotes is a face to look up,
  // while bare monospace is a keyword.
  if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'') && family.back() == family.front()) {
    return std::string(family.substr(1, family.size() - 2));
  }
  if (family.empty() || family.front() == '-') return {};
  // Lower case serves only the comparison, so Sans-Serif matches; the name built below keeps its
  // case.
  const std::string lower = zenvara_core::text::ascii_lower(family);
  if (std::ranges::find(kGenericFamilies, lower) != kGenericFamilies.end()) return {};
  // An unquoted name is its words joined by single spaces.
  std::string name;
  for (std::size_t i = 0; i < family.size(); ++i) {
    if (!space(family[i])) {
      name += family[i];
    } else if (!name.empty() && name.back() != ' ') {
      name += ' ';
    }
  }
  return name;
}

std::string narrowed_font_stacks(const std::vector<FontStack>& stacks, const FamilyCheck& installed) {
  std::string declarations;
  for (const auto& stack : stacks) {
    // These views point into the strings of `stacks`, which outlive the loop.
    std::vector<std::string_view> kept;
    for (const auto& family : stack.families) {
      const auto name = family_name(family);
      // An empty name marks a keyword, which is kept without asking the check.
      if (name.empty() || installed(name)) kept.push_back(family);
    }
    if (kept.size() == stack.families.size() || kept.empty()) continue;
    declarations += stack.property + ":";
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) declarations += ",";
      declarations += kept[i];
    }
    declarations += ";";
  }
  // Two classes' weight: above the stylesheet's ":root", whichever comes last.
  return declarations.empty() ? std::string() : ":root:root{" + declarations + "}";
}

std::string with_style(std::string_view document, std::string_view css, std::string_view nonce) {
  const auto head_end = document.find("</head>");
  if (css.empty() || head_end == std::string_view::npos) return std::string(document);
  // The style goes right before the first closing head tag, after whatever the head already holds.
  std::string out(document.substr(0, head_end));
  out += "<style nonce=\"";
  out += nonce;
  out += "\">";
  out += css;
  out += "</style>";
  out += document.substr(head_end);
  return out;
}

}  // namespace zenvara_app::page
