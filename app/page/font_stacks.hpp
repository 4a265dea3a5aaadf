#pragma once
// The page's font stacks, and the same stacks with only the families a
// machine has.
//
// A web engine looks each family of a stack up by name, for every size and
// weight the page sets, before it falls back to the next one: on a machine
// without the page's preferred faces, that is dozens of font searches before
// the first paint. A stack narrowed to what the machine has chooses the very
// same fonts without them.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvara_app::page {

/// One custom property of the stylesheet that holds a font stack, such as
/// `--font-mono: "JetBrains Mono", "Fira Code", monospace`.
struct FontStack {
  std::string property;               // "--font-mono"
  std::vector<std::string> families;  // as written: "\"JetBrains Mono\"", "monospace"
};

/// The font stacks that `css` declares: custom properties whose names begin
/// with "--font-", the first declaration of each, in order.
std::vector<FontStack> font_stacks(std::string_view css);

/// The name a family of a stack is looked up by ("JetBrains Mono" for
/// `"JetBrains Mono"` or `JetBrains Mono`), or empty for a keyword that names
/// no face of its own: a generic family (`monospace`) or a vendor keyword
/// (`-apple-system`).
std::string family_name(std::string_view family);

/// Tells whether the machine has a face of the named family.
using FamilyCheck = std::function<bool(std::string_view name)>;

/// A rule that declares each stack again with only the families `installed`
/// finds, keywords kept, in their order; it wins over the stylesheet's own
/// declarations wherever it stands. Empty when no family is missing. A stack
/// that would keep nothing is left as it is.
std::string narrowed_font_stacks(const std::vector<FontStack>& stacks, const FamilyCheck& installed);

/// `document` with `css` in a style element at the end of its head, whose
/// nonce attribute holds `nonce` (the placeholder that each load's nonce
/// replaces); as it is when `css` is empty or the document has no head.
std::string with_style(std::string_view document, std::string_view css, std::string_view nonce);

}  // namespace zenvara_app::page
