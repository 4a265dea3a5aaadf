#pragma once
// Which font families the machine has, as the web process's font matching
// would find them (through fontconfig).

#include <string_view>

namespace zenvara_app::shell {

/// True when a face of the family `name` is installed, or when the font
/// configuration replaces or strongly aliases the name (the web process then
/// takes what the configuration gives); false only for a name that the
/// engine would search for in vain. Safe on any thread.
bool font_family_installed(std::string_view name);

}  // namespace zenvara_app::shell
